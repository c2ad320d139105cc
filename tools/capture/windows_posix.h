// windows_posix.h - the POSIX calls trefoil-capture makes, for Windows.
//
// The capture tool is written against POSIX: folders opened as descriptors
// and files created, renamed and removed relative to them, signals held and
// taken, the processors it may use. On Windows (mingw-w64) this header is
// included ahead of every source of the tool (tools/capture/CMakeLists.txt),
// and windows_posix.cpp maps those calls onto the C runtime and the Win32 API:
//
//   int dir = open("frames", O_RDONLY | O_DIRECTORY);   // a descriptor for the folder
//   int fd = openat(dir, "a.png", O_WRONLY | O_CREAT | O_EXCL, 0666);
//   renameat(dir, "a.png", dir, "b.png");                // replaces b.png
//
// A folder's descriptor is one on the NUL device, remembered with the
// folder's path; `open` and `close` reach the tool through the linker's
// --wrap, so the C runtime's own are left as they are. Files are binary
// (binmode.o is linked). Signals: Windows raises only SIGINT (Ctrl+C) and
// SIGTERM of the stop signals; holding one installs a handler that records it
// for sigtimedwait, as a blocked signal would wait. SIGPIPE, SIGHUP and
// SIGQUIT never come: a write to a closed pipe fails with EPIPE (or EINVAL).
// Symbolic links and sockets are not reported (S_ISLNK, S_ISSOCK are false).
#pragma once

#ifdef _WIN32

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#ifndef _POSIX
typedef _sigset_t sigset_t;
#endif

// The longest name in a folder (NTFS counts UTF-16 units).
#ifndef NAME_MAX
#define NAME_MAX 255
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
// Not a flag of the C runtime's _open; the wrapped open takes it away.
#ifndef O_DIRECTORY
#define O_DIRECTORY 0x01000000
#endif
#ifndef AT_SYMLINK_NOFOLLOW
#define AT_SYMLINK_NOFOLLOW 0x100
#endif
#ifndef S_ISLNK
#define S_ISLNK(mode) 0
#endif
#ifndef S_ISSOCK
#define S_ISSOCK(mode) 0
#endif
#ifndef S_ISBLK
#define S_ISBLK(mode) 0
#endif
#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGQUIT
#define SIGQUIT 3
#endif
#ifndef SIGPIPE
#define SIGPIPE 13
#endif
#ifndef SIG_BLOCK
#define SIG_BLOCK 0
#define SIG_UNBLOCK 1
#define SIG_SETMASK 2
#endif

extern "C" {

int openat(int folder, const char* name, int flags, ...);
int fstatat(int folder, const char* name, struct stat* info, int flags);
int unlinkat(int folder, const char* name, int flags);
int renameat(int fromFolder, const char* from, int toFolder, const char* to);
int fsync(int fd);
int fdatasync(int fd);
int lstat(const char* path, struct stat* info);
char* realpath(const char* path, char* resolved);

struct sigaction {
    void (*sa_handler)(int);
    sigset_t sa_mask;
    int sa_flags;
};
typedef struct trefoil_siginfo siginfo_t;
int sigaction(int signal, const struct sigaction* action, struct sigaction* previous);
int sigemptyset(sigset_t* set);
int sigaddset(sigset_t* set, int signal);
int sigismember(const sigset_t* set, int signal);
int sigprocmask(int how, const sigset_t* set, sigset_t* previous);
int sigtimedwait(const sigset_t* set, siginfo_t* info, const struct timespec* timeout);

// The processors this process may run on.
typedef struct {
    uint64_t mask;
} cpu_set_t;
#define CPU_COUNT(set) __builtin_popcountll((set)->mask)
int sched_getaffinity(int pid, size_t size, cpu_set_t* set);

}  // extern "C"

// POSIX's mkdir takes the new folder's mode, which Windows has no use for.
inline int mkdir(const char* path, mode_t) {
    return _mkdir(path);
}

#endif  // _WIN32
