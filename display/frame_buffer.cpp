#include "display/frame_buffer.h"

#include <cstring>

#include "display/host.h"

// The frame is cleared and copied in 32-bit steps on the original hardware;
// memset and memcpy do the same observable work as fast as this machine can.
void ClearScreen() {
    std::memset(Segment, 0, ScreenBytes);
}

void Flip64000(Surface destination, Surface source) {
    std::memcpy(destination, source, ScreenBytes);
    if (destination == HostScreen) {
        HostScreenCopied();
    }
}

bool ObtainFrame() {
    uint8_t* block = static_cast<uint8_t*>(HostAllocate(ScreenBytes));
    if (block == nullptr) {
        return false;
    }
    VirtualScreen = block;
    Segment = block;
    return true;
}

void ReleaseFrame() {
    HostRelease(VirtualScreen);
}
