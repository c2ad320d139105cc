// The null host: the default host, which shows nothing and takes no keys.
#include "display/null_host.h"

namespace {

constexpr const char* NoHost = "no host was chosen to show the demo";

struct Null;

}  // namespace

// Prepare the platform (open a connection, check that a display is there).
// False, with the reason in Error(), when it cannot be used here.
template <>
bool HostEntries<Null>::Start() {
    return false;
}

// Undo Start: called once on every way out after Start succeeded.
template <>
void HostEntries<Null>::Stop() {}

// 0x13: show the 320x200 graphics mode, HostScreen cleared, every palette
// entry black. 0x03: back to text. False, with a reason, for anything else.
template <>
bool HostEntries<Null>::SetVideoMode(uint8_t) {
    return false;
}

// Palette entry index takes these 6-bit intensities (0..63) from now on,
// including on a picture already shown.
template <>
void HostEntries<Null>::SetPaletteEntry(uint8_t, uint8_t, uint8_t, uint8_t) {}

// HostScreen holds a new frame: show it.
template <>
void HostEntries<Null>::ScreenCopied() {}

// Whether a key is waiting, without waiting or consuming it.
template <>
bool HostEntries<Null>::KeyWaiting() {
    return false;
}

// Consume one character, waiting for one if none is there.
template <>
int HostEntries<Null>::ReadKey() {
    return 0;
}

// The heap: null when the block cannot be had.
template <>
void* HostEntries<Null>::Allocate(size_t) {
    return nullptr;
}

template <>
void HostEntries<Null>::Release(void*) {}

// Why the last entry failed, one line.
template <>
const char* HostEntries<Null>::Error() {
    return NoHost;
}

// How the picture is shown, in a few words.
template <>
const char* HostEntries<Null>::Describe() {
    return "nothing: no host was chosen";
}

const Host NullHost = HostTable<Null>("null");
