// byte_sink.h - buffered writes to a file descriptor that keep the reason of a
// failure.
//
//   static ByteSink sink;                  // 64 KiB buffer: keep it out of small stacks
//   SinkStart(&sink, fd);
//   SinkWrite(&sink, bytes, n);            // false once any write has failed
//   if (!SinkFlush(&sink)) {
//       std::strerror(sink.error);         // e.g. ENOSPC, EPIPE
//   }
//
// Writes of half a buffer or more (a whole raw frame) go straight to the descriptor; smaller ones
// are gathered first, so libraries that write a few bytes at a time cost few system calls.
// Interrupted and partial writes are resumed. After the first failure every later call fails at
// once and error keeps the first errno. The sink never closes the descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t SinkBufferBytes = 64 * 1024;

struct ByteSink {
    int fd = -1;
    int error = 0;  // errno of the first failed write; 0 while all is well
    size_t used = 0;
    uint8_t buffer[SinkBufferBytes];
};

void SinkStart(ByteSink* sink, int fd);
bool SinkWrite(ByteSink* sink, const void* bytes, size_t count);
bool SinkFlush(ByteSink* sink);
