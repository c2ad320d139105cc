// key_queue.h - the characters typed and not yet read, oldest first.
//
//   KeyQueue queue{};
//   KeyQueuePush(queue, 'q');          // false (and dropped) when full
//   if (!KeyQueueEmpty(queue)) { int ch = KeyQueuePop(queue); }
//
// Fixed storage: like the PC keyboard buffer, a full queue drops what is
// typed until something is read.
#pragma once

inline constexpr int KeyQueueCapacity = 256;

struct KeyQueue {
    int characters[KeyQueueCapacity];
    int first;
    int count;
};

inline bool KeyQueueEmpty(const KeyQueue& queue) {
    return queue.count == 0;
}

inline bool KeyQueuePush(KeyQueue& queue, int character) {
    if (queue.count == KeyQueueCapacity) {
        return false;
    }
    queue.characters[(queue.first + queue.count) % KeyQueueCapacity] = character;
    ++queue.count;
    return true;
}

// Precondition: the queue is not empty.
inline int KeyQueuePop(KeyQueue& queue) {
    int character = queue.characters[queue.first];
    queue.first = (queue.first + 1) % KeyQueueCapacity;
    --queue.count;
    return character;
}
