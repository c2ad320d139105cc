// The null host: the default host, which shows nothing and takes no keys.
#include "display/null_host.h"

namespace {

constexpr const char* NoHost = "no host was chosen to show the demo";

// Prepare the platform (open a connection, check that a display is there).
// False, with the reason in Error(), when it cannot be used here.
bool Start() {
    return false;
}

// Undo Start: called once on every way out after Start succeeded.
void Stop() {}

// 0x13: show the 320x200 graphics mode, HostScreen cleared, every palette
// entry black. 0x03: back to text. False, with a reason, for anything else.
bool SetVideoMode(uint8_t) {
    return false;
}

// Palette entry index takes these 6-bit intensities (0..63) from now on,
// including on a picture already shown.
void SetPaletteEntry(uint8_t, uint8_t, uint8_t, uint8_t) {}

// HostScreen holds a new frame: show it.
void ScreenCopied() {}

// Whether a key is waiting, without waiting or consuming it.
bool KeyWaiting() {
    return false;
}

// Consume one character, waiting for one if none is there.
int ReadKey() {
    return 0;
}

// The heap: null when the block cannot be had.
void* Allocate(size_t) {
    return nullptr;
}

void Release(void*) {}

// Why the last entry failed, one line.
const char* Error() {
    return NoHost;
}

// How the picture is shown, in a few words.
const char* Describe() {
    return "nothing: no host was chosen";
}

}  // namespace

const Host NullHost = {
    .name = "null",
    .start = Start,
    .stop = Stop,
    .setVideoMode = SetVideoMode,
    .setPaletteEntry = SetPaletteEntry,
    .screenCopied = ScreenCopied,
    .keyWaiting = KeyWaiting,
    .readKey = ReadKey,
    .allocate = Allocate,
    .release = Release,
    .error = Error,
    .describe = Describe,
};
