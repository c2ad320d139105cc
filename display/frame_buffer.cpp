// The off-screen frame: obtaining it, clearing it, and copying it onto the screen.
#include "display/frame_buffer.h"

#include <cstring>

#include "display/host.h"

// The frame is cleared and copied in 32-bit steps on the original hardware;
// memset and memcpy do the same observable work as fast as this machine can.
void ClearScreen() {
    std::memset(Segment, 0, ScreenBytes);
}

DrawnRows RowsDrawn = {nullptr, ScreenHeight, -1};

namespace {

// Nothing is known of a surface: the next ClearDrawnRows clears it whole.
void ForgetDrawnRows() {
    RowsDrawn = {nullptr, ScreenHeight, -1};
}

}  // namespace

void ClearDrawnRows() {
    if (Segment != RowsDrawn.surface) {
        std::memset(Segment, 0, ScreenBytes);
    } else if (RowsDrawn.first <= RowsDrawn.last) {
        std::memset(Segment + RowsDrawn.first * ScreenWidth, 0,
                    static_cast<size_t>(RowsDrawn.last - RowsDrawn.first + 1) * ScreenWidth);
    }
    RowsDrawn = {Segment, ScreenHeight, -1};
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
    ForgetDrawnRows();  // the block may lie where an earlier frame did
    return true;
}

void ReleaseFrame() {
    ForgetDrawnRows();
    HostRelease(VirtualScreen);
}
