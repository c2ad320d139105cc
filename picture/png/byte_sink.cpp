// Buffered writes to a file descriptor that keep the reason of a failure.
#include "picture/png/byte_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Small writes gather in the sink's buffer until one would not fit, a large one arrives or
// SinkFlush is called; WriteAll then repeats write until the descriptor has taken every byte.
// SinkStart must come first, and a last SinkFlush is needed for what is still gathered.
bool WriteAll(ByteSink* sink, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = write(sink->fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            sink->error = errno;
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

void SinkStart(ByteSink* sink, int fd) {
    sink->fd = fd;
    sink->error = 0;
    sink->used = 0;
}

bool SinkWrite(ByteSink* sink, const void* bytes, size_t count) {
    if (sink->error != 0) {
        return false;
    }
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    // Large writes go straight out: gathering them would only add a copy.
    bool direct = count >= SinkBufferBytes / 2;
    // Gathered bytes go out before a direct write, which would otherwise overtake them. With 65000
    // used, 1000 more passes 65536 and flushes too.
    if ((direct || sink->used + count > SinkBufferBytes) && !SinkFlush(sink)) {
        return false;
    }
    if (direct) {
        return WriteAll(sink, from, count);
    }
    std::memcpy(sink->buffer + sink->used, from, count);
    sink->used += count;
    return true;
}

bool SinkFlush(ByteSink* sink) {
    if (sink->error != 0) {
        return false;
    }
    size_t count = sink->used;
    // Emptied before writing, so a failed flush drops these bytes.
    sink->used = 0;
    return WriteAll(sink, sink->buffer, count);
}
