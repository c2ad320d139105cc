// Finished frames handed from the thread that draws them to the threads that write them.
#include "tools/capture/frame_queue.h"

#include <cstring>

void FrameQueueReset(FrameQueue* queue) {
    std::lock_guard<std::mutex> hold(queue->lock);
    queue->put = 0;
    queue->read = 0;
    queue->taken = 0;
    queue->ended = false;
    queue->cancelled = false;
    queue->refused = false;
}

bool FramePut(FrameQueue* queue, const uint8_t* frame) {
    std::unique_lock<std::mutex> hold(queue->lock);
    queue->changed.wait(hold,
                        [&] { return queue->refused || queue->put - queue->taken < QueuedFrames; });
    if (queue->refused) {
        return false;
    }
    long slot = queue->put % QueuedFrames;
    // The slot is free: the writer is done with it and looks at it again only
    // after the count below says it holds a new frame.
    hold.unlock();
    std::memcpy(queue->frames[slot], frame, ScreenBytes);
    if (queue->views != nullptr) {
        queue->views[slot] = StudyView;
    }
    hold.lock();
    ++queue->put;
    queue->changed.notify_all();
    return true;
}

void FramesEnd(FrameQueue* queue, bool cancelled) {
    std::lock_guard<std::mutex> hold(queue->lock);
    queue->ended = true;
    queue->cancelled = cancelled;
    queue->changed.notify_all();
}

const uint8_t* FrameTake(FrameQueue* queue) {
    std::unique_lock<std::mutex> hold(queue->lock);
    queue->changed.wait(hold, [&] { return queue->ended || queue->put > queue->read; });
    if (queue->cancelled || queue->put == queue->read) {
        return nullptr;
    }
    return queue->frames[queue->read++ % QueuedFrames];
}

void FrameDone(FrameQueue* queue) {
    std::lock_guard<std::mutex> hold(queue->lock);
    ++queue->taken;
    queue->changed.notify_all();
}

void FramesRefused(FrameQueue* queue) {
    std::lock_guard<std::mutex> hold(queue->lock);
    queue->refused = true;
    queue->changed.notify_all();
}

const FrameView* FrameViewOf(const FrameQueue* queue, const uint8_t* frame) {
    if (queue->views == nullptr) {
        return nullptr;
    }
    const long slot = (frame - queue->frames[0]) / ScreenBytes;
    return &queue->views[slot];
}
