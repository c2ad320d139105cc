// The host in use, and the C library's heap for hosts that have no other.
#include "display/host.h"

#include <cstdlib>

#include "display/null_host.h"

const Host* ActiveHost = &NullHost;

void UseHost(const Host& host) {
    ActiveHost = &host;
}

void* HostHeapAllocate(size_t bytes) {
    return std::malloc(bytes);
}

void HostHeapRelease(void* block) {
    std::free(block);
}
