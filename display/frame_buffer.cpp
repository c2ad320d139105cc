// The off-screen frame: obtaining it, clearing it, and copying it onto the screen.
#include "display/frame_buffer.h"

#include <cstring>

#include "base/processor.h"
#include "display/host.h"

#ifdef TREFOIL_AVX2_FORMS
#include <immintrin.h>
#endif

// The frame is cleared and copied in 32-bit steps on the original hardware;
// memset and memcpy do the same observable work as fast as this machine can.
void ClearScreen() {
    std::memset(Segment, 0, ScreenBytes);
}

DrawnRows RowsDrawn = {nullptr, ScreenHeight, -1};

namespace {

#ifdef TREFOIL_AVX2_FORMS
// count bytes at block set to 0, count at least 64: 64-byte stores, aligned
// but for the first and the last (which overlap the ones beside them).
TREFOIL_AVX512 void ClearAvx512(uint8_t* block, size_t count) {
    const __m512i zero = _mm512_setzero_si512();
    uint8_t* const end = block + count;
    _mm512_storeu_si512(block, zero);
    uint8_t* at = block + (64 - reinterpret_cast<uintptr_t>(block) % 64);
    for (; end - at >= 256; at += 256) {
        _mm512_store_si512(at, zero);
        _mm512_store_si512(at + 64, zero);
        _mm512_store_si512(at + 128, zero);
        _mm512_store_si512(at + 192, zero);
    }
    for (; end - at >= 64; at += 64) {
        _mm512_store_si512(at, zero);
    }
    _mm512_storeu_si512(end - 64, zero);
    _mm256_zeroupper();
}
#endif

// memset(block, 0, count), with AVX-512 stores where the processor has them:
// for a block the size of the frame, faster on the machines measured than the
// C library's way.
void ClearBytes(uint8_t* block, size_t count) {
#ifdef TREFOIL_AVX2_FORMS
    if (count >= 64 && ProcessorHasAvx512()) {
        ClearAvx512(block, count);
        return;
    }
#endif
    std::memset(block, 0, count);
}

// Nothing is known of a surface: the next ClearDrawnRows clears it whole.
void ForgetDrawnRows() {
    RowsDrawn = {nullptr, ScreenHeight, -1};
}

}  // namespace

void ClearDrawnRows() {
    if (Segment != RowsDrawn.surface) {
        ClearBytes(Segment, ScreenBytes);
    } else if (RowsDrawn.first <= RowsDrawn.last) {
        ClearBytes(Segment + RowsDrawn.first * ScreenWidth,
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
