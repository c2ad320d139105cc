// frame_queue.h - finished frames handed from the thread that draws them to
// the thread that writes them, so that writing a frame overlaps drawing the
// next ones.
//
//   static FrameQueue queue;          // QueuedFrames frames: keep it off the stack
//   FrameQueueReset(&queue);
//   drawing thread:                   writing thread:
//     FramePut(&queue, HostScreen)      while (const uint8_t* f = FrameTake(&queue)) {
//     ...                                   ... write f ...
//     FramesEnd(&queue, false)              FrameDone(&queue);
//                                       }
//                                       if it fails: FramesRefused(&queue)
//
// One thread puts, one takes, in order. FramePut waits while the queue is
// full and returns false once the writer has refused further frames;
// FrameTake waits for a frame and returns null once the drawer has ended the
// frames and every frame put has been taken (or at once, if the drawer
// cancelled). A taken frame stays valid until FrameDone. The writer may hold
// several taken frames at once (at most QueuedFrames); FrameDone is done with
// the oldest of them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/screen.h"
#include "study/overlay/frame_view.h"

inline constexpr int QueuedFrames = 16;

struct FrameQueue {
    std::mutex lock;
    std::condition_variable changed;
    long put = 0;    // frames put so far
    long read = 0;   // frames taken so far
    long taken = 0;  // frames done with so far
    bool ended = false;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> refused{false};
    uint8_t frames[QueuedFrames][ScreenBytes];
    // When set (QueuedFrames of them), each frame put takes a copy of
    // StudyView along, for the overlays.
    FrameView* views = nullptr;
};

// The view put along with a taken frame; null when the queue carries none.
const FrameView* FrameViewOf(const FrameQueue* queue, const uint8_t* frame);

void FrameQueueReset(FrameQueue* queue);

bool FramePut(FrameQueue* queue, const uint8_t* frame);
// No more frames; cancelled: drop those not yet taken.
void FramesEnd(FrameQueue* queue, bool cancelled);

const uint8_t* FrameTake(FrameQueue* queue);
void FrameDone(FrameQueue* queue);
// The writer takes no more: wakes and refuses the drawer.
void FramesRefused(FrameQueue* queue);
