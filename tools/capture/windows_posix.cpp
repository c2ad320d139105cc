// Maps trefoil-capture's POSIX calls onto the C runtime and Win32 (see windows_posix.h).
#include "tools/capture/windows_posix.h"

#ifdef _WIN32

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __real_close(int fd);

namespace {

// The folders opened with O_DIRECTORY: a descriptor on NUL and the path.
constexpr int MaxFolders = 16;
struct Folder {
    int fd = -1;
    std::string path;
};
Folder folders[MaxFolders];
std::mutex foldersLock;

// The path of name in folder, or "" (errno EBADF) if folder is not one.
std::string PathIn(int folder, const char* name) {
    std::lock_guard<std::mutex> hold(foldersLock);
    for (const Folder& f : folders) {
        if (f.fd == folder && folder >= 0) {
            if (f.path.empty() || f.path.back() == '/' || f.path.back() == '\\') {
                return f.path + name;
            }
            return f.path + "/" + name;
        }
    }
    errno = EBADF;
    return std::string();
}

bool IsFolder(int fd) {
    std::lock_guard<std::mutex> hold(foldersLock);
    for (const Folder& f : folders) {
        if (f.fd == fd && fd >= 0) {
            return true;
        }
    }
    return false;
}

int ErrnoOf(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return EIO;
    }
}

// Signals. Windows raises SIGINT and SIGTERM (and SIGBREAK) of those the tool
// handles; the others are only remembered.
using Handler = void (*)(int);
constexpr int SignalCount = 64;
Handler actions[SignalCount];  // as sigaction set them; nullptr is SIG_DFL
sigset_t blocked = 0;
std::atomic<uint64_t> pending{0};

bool Deliverable(int signal) {
    return signal == SIGINT || signal == SIGTERM || signal == SIGBREAK;
}

uint64_t Bit(int signal) {
    return uint64_t{1} << signal;
}

// Stands in for a blocked signal: remembers it for sigtimedwait. The C runtime
// resets a signal to SIG_DFL before calling its handler, so it is set again.
void Record(int signal) {
    pending.fetch_or(Bit(signal));
    ::signal(signal, Record);
}

void Install(int signal) {
    if (!Deliverable(signal)) {
        return;
    }
    if ((blocked & Bit(signal)) != 0) {
        ::signal(signal, Record);
    } else {
        ::signal(signal, actions[signal] != nullptr ? actions[signal] : SIG_DFL);
    }
}

// binmode.o makes the files the tool opens binary; standard output, which the
// C runtime set up before, is made so here: raw, PNG and GIF bytes go out as
// they are, never with a carriage return before each line feed.
struct BinaryOutput {
    BinaryOutput() { _setmode(_fileno(stdout), _O_BINARY); }
} binaryOutput;

}  // namespace

extern "C" {

int __wrap_open(const char* path, int flags, ...) {
    int mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, int);
        va_end(arguments);
    }
    if ((flags & O_DIRECTORY) == 0) {
        return __real_open(path, flags | O_BINARY, mode);
    }
    struct stat info;
    if (stat(path, &info) != 0) {
        return -1;
    }
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    int fd = __real_open("NUL", O_RDONLY | O_NOINHERIT);
    if (fd < 0) {
        return -1;
    }
    std::lock_guard<std::mutex> hold(foldersLock);
    for (Folder& f : folders) {
        if (f.fd < 0) {
            f.fd = fd;
            f.path = path;
            return fd;
        }
    }
    __real_close(fd);
    errno = EMFILE;
    return -1;
}

int __wrap_close(int fd) {
    {
        std::lock_guard<std::mutex> hold(foldersLock);
        for (Folder& f : folders) {
            if (f.fd == fd && fd >= 0) {
                f.fd = -1;
                f.path.clear();
            }
        }
    }
    return __real_close(fd);
}

int openat(int folder, const char* name, int flags, ...) {
    int mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, int);
        va_end(arguments);
    }
    const std::string path = PathIn(folder, name);
    if (path.empty()) {
        return -1;
    }
    return __real_open(path.c_str(), (flags & ~O_DIRECTORY) | O_BINARY,
                       (mode & 0200) != 0 ? _S_IREAD | _S_IWRITE : _S_IREAD);
}

int fstatat(int folder, const char* name, struct stat* info, int) {
    const std::string path = PathIn(folder, name);
    return path.empty() ? -1 : stat(path.c_str(), info);
}

int unlinkat(int folder, const char* name, int) {
    const std::string path = PathIn(folder, name);
    return path.empty() ? -1 : _unlink(path.c_str());
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    const std::string source = PathIn(fromFolder, from);
    const std::string target = PathIn(toFolder, to);
    if (source.empty() || target.empty()) {
        return -1;
    }
    if (!MoveFileExA(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        errno = ErrnoOf(GetLastError());
        return -1;
    }
    return 0;
}

// A folder's entries reach the disk with the rename (MOVEFILE_WRITE_THROUGH).
int fsync(int fd) {
    return IsFolder(fd) ? 0 : _commit(fd);
}

int fdatasync(int fd) {
    return fsync(fd);
}

int lstat(const char* path, struct stat* info) {
    return stat(path, info);
}

char* realpath(const char* path, char* resolved) {
    return _fullpath(resolved, path, PATH_MAX);
}

int sigemptyset(sigset_t* set) {
    *set = 0;
    return 0;
}

int sigaddset(sigset_t* set, int signal) {
    if (signal <= 0 || signal >= SignalCount) {
        errno = EINVAL;
        return -1;
    }
    *set |= Bit(signal);
    return 0;
}

int sigismember(const sigset_t* set, int signal) {
    return signal > 0 && signal < SignalCount && (*set & Bit(signal)) != 0 ? 1 : 0;
}

int sigaction(int signal, const struct sigaction* action, struct sigaction* previous) {
    if (signal <= 0 || signal >= SignalCount) {
        errno = EINVAL;
        return -1;
    }
    if (previous != nullptr) {
        previous->sa_handler = actions[signal] != nullptr ? actions[signal] : SIG_DFL;
        previous->sa_mask = 0;
        previous->sa_flags = 0;
    }
    if (action != nullptr) {
        actions[signal] = action->sa_handler == SIG_DFL ? nullptr : action->sa_handler;
        Install(signal);
    }
    return 0;
}

int sigprocmask(int how, const sigset_t* set, sigset_t* previous) {
    const sigset_t before = blocked;
    if (previous != nullptr) {
        *previous = before;
    }
    if (set == nullptr) {
        return 0;
    }
    switch (how) {
        case SIG_BLOCK:
            blocked = before | *set;
            break;
        case SIG_UNBLOCK:
            blocked = before & ~*set;
            break;
        case SIG_SETMASK:
            blocked = *set;
            break;
        default:
            errno = EINVAL;
            return -1;
    }
    for (int signal = 1; signal < SignalCount; ++signal) {
        if (((before ^ blocked) & Bit(signal)) != 0) {
            Install(signal);
        }
    }
    // A signal that came while blocked is delivered once it is not.
    for (int signal = 1; signal < SignalCount; ++signal) {
        if ((blocked & Bit(signal)) == 0 && (pending.fetch_and(~Bit(signal)) & Bit(signal)) != 0) {
            ::raise(signal);
        }
    }
    return 0;
}

int sigtimedwait(const sigset_t* set, siginfo_t*, const struct timespec* timeout) {
    const ULONGLONG start = GetTickCount64();
    // No timeout waits for as long as it takes.
    const ULONGLONG wait = timeout == nullptr
                               ? ~ULONGLONG{0}
                               : static_cast<ULONGLONG>(timeout->tv_sec) * 1000 +
                                     static_cast<ULONGLONG>(timeout->tv_nsec) / 1000000;
    for (;;) {
        for (int signal = 1; signal < SignalCount; ++signal) {
            if ((*set & Bit(signal)) != 0 && (pending.fetch_and(~Bit(signal)) & Bit(signal)) != 0) {
                return signal;
            }
        }
        if (GetTickCount64() - start >= wait) {
            errno = EAGAIN;
            return -1;
        }
        Sleep(1);
    }
}

int sched_getaffinity(int, size_t, cpu_set_t* set) {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        errno = EINVAL;
        return -1;
    }
    set->mask = static_cast<uint64_t>(process);
    return 0;
}

}  // extern "C"

#endif  // _WIN32
