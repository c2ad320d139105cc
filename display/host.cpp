#include "display/host.h"

#include <cstdlib>

#include "display/headless/headless_host.h"

uint8_t HostScreen[ScreenBytes];

const Host* ActiveHost = &HeadlessHost;

void UseHost(const Host& host) {
    ActiveHost = &host;
}

void* HostHeapAllocate(size_t bytes) {
    return std::malloc(bytes);
}

void HostHeapRelease(void* block) {
    std::free(block);
}
