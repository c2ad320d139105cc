// host.h - the platform layer: what stands in for the video BIOS, the palette
// registers, the graphics memory, the console keyboard and the heap.
//
// A host is a table of functions. The core calls the Host* procedures below,
// which go through the table of the host in use; it includes no host's own
// header and does not know which one it is talking to. The host is chosen at
// run time, before anything else runs:
//
//   UseHost(SdlHost);        // hosts/sdl/sdl_host.h: the desktop window
//   return DemoMain();       // every Host* call now reaches the window
//
// Until a program chooses, the null host (null_host.h) is in use: it shows
// nothing and refuses to start. Tests and tools that draw in memory choose the
// headless host (hosts/headless/).
//
// What a host must do, entry by entry:
//   - start: prepare before anything else runs (for a window host: that a
//     display can be reached at all). False, with error() set, if it cannot.
//   - stop: undo start; called once on every way out after a successful start.
//   - setVideoMode(0x13) enters the 320x200 graphics mode with palette entry 0
//     black; setVideoMode(0x03) goes back to the text console. False, with
//     error() set, if the mode cannot be entered.
//   - setPaletteEntry takes 6-bit intensities (0..63).
//   - screenCopied: the core has just copied a whole frame onto HostScreen,
//     the only way it ever writes there; this is where a host shows it.
//   - keyWaiting never waits and consumes nothing; readKey consumes exactly
//     one character, waiting for one if none is there.
//   - allocate / release are the heap; allocate returns null when it cannot
//     supply the block. HostHeapAllocate / HostHeapRelease are the C library's.
//   - error: the reason for the last failure, one line, no trailing newline.
//   - describe: how the host shows the picture now, in a few words for the
//     user ("gpu: SDL renderer opengl on ..., vsync"), for trefoil --stats.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/screen.h"

struct Host {
    const char* name;  // as the user names it: "window", "terminal", "headless", ...
    bool (*start)();
    void (*stop)();
    bool (*setVideoMode)(uint8_t mode);
    void (*setPaletteEntry)(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
    void (*screenCopied)();
    bool (*keyWaiting)();
    int (*readKey)();
    void* (*allocate)(size_t bytes);
    void (*release)(void* block);
    const char* (*error)();
    const char* (*describe)();
};

// The C library's heap, for hosts with nothing of their own to do there.
void* HostHeapAllocate(size_t bytes);
void HostHeapRelease(void* block);

// A host's entries, one procedure each, named for the table's fields. A host
// defines them for a tag type of its own, in its .cpp, and makes its table
// from them; allocate and release are the C library's heap unless it defines
// them too:
//
//   struct Window;   // the tag
//   template <> bool HostEntries<Window>::Start() { ... }
//   ...              // Stop, SetVideoMode, SetPaletteEntry, ScreenCopied,
//                    // KeyWaiting, ReadKey, Error, Describe
//   const Host SdlHost = HostTable<Window>("window");
//
// An entry left undefined fails at the link, naming it.
template <class Platform>
struct HostEntries {
    static bool Start();
    static void Stop();
    static bool SetVideoMode(uint8_t mode);
    static void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
    static void ScreenCopied();
    static bool KeyWaiting();
    static int ReadKey();
    static void* Allocate(size_t bytes) { return HostHeapAllocate(bytes); }
    static void Release(void* block) { HostHeapRelease(block); }
    static const char* Error();
    static const char* Describe();
};

template <class Platform>
constexpr Host HostTable(const char* name) {
    using Entries = HostEntries<Platform>;
    return Host{
        .name = name,
        .start = Entries::Start,
        .stop = Entries::Stop,
        .setVideoMode = Entries::SetVideoMode,
        .setPaletteEntry = Entries::SetPaletteEntry,
        .screenCopied = Entries::ScreenCopied,
        .keyWaiting = Entries::KeyWaiting,
        .readKey = Entries::ReadKey,
        .allocate = Entries::Allocate,
        .release = Entries::Release,
        .error = Entries::Error,
        .describe = Entries::Describe,
    };
}

// The host in use; never null.
extern const Host* ActiveHost;

// Makes host the one every Host* call reaches. Choose before HostStart.
void UseHost(const Host& host);

inline bool HostStart() {
    return ActiveHost->start();
}
inline void HostStop() {
    ActiveHost->stop();
}
inline bool HostSetVideoMode(uint8_t mode) {
    return ActiveHost->setVideoMode(mode);
}
inline void HostSetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    ActiveHost->setPaletteEntry(index, red, green, blue);
}
inline void HostScreenCopied() {
    ActiveHost->screenCopied();
}
inline bool HostKeyWaiting() {
    return ActiveHost->keyWaiting();
}
inline int HostReadKey() {
    return ActiveHost->readKey();
}
inline void* HostAllocate(size_t bytes) {
    return ActiveHost->allocate(bytes);
}
inline void HostRelease(void* block) {
    ActiveHost->release(block);
}
inline const char* HostError() {
    return ActiveHost->error();
}
