// Files that appear whole or not at all: written beside, synced, then renamed.
#include "tools/capture/durable_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

constexpr const char* TemporaryInfix = ".tmp-";
constexpr size_t SuffixLength = 6;

std::string Reason(int code) {
    return std::strerror(code);
}

std::string Shown(const DurableFolder* folder, const char* name) {
    return folder->shownAs.empty() ? PathInFolder(folder->path, name) : folder->shownAs;
}

// What a thing that is not a regular file is, for a message.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

// Refuses a final name that exists as anything a rename would wrongly destroy.
bool CheckReplaceable(const DurableFolder* folder, const char* name, std::string* error) {
    struct stat info;
    if (fstatat(folder->fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return true;  // nothing there (or nothing we can see): the rename will tell
    }
    std::string what;
    if (S_ISLNK(info.st_mode)) {
        struct stat target;
        if (fstatat(folder->fd, name, &target, 0) != 0 || S_ISREG(target.st_mode)) {
            return true;
        }
        what = std::string("it is a symbolic link to ") + KindOf(target.st_mode);
    } else if (S_ISREG(info.st_mode)) {
        // Replacing a file is writing it: not for one the user may not write.
#ifndef _WIN32
        if (faccessat(folder->fd, name, W_OK, AT_EACCESS) != 0 && errno == EACCES) {
            *error = "cannot write " + Shown(folder, name) +
                     ": it is read-only for you (permission denied), left as it is";
            return false;
        }
#endif
        return true;
    } else {
        what = std::string("it is ") + KindOf(info.st_mode);
    }
    *error = "cannot write " + Shown(folder, name) + ": " + what + ", left as it is";
    return false;
}

// Six characters for a temporary's name. Not secret, only unlikely to repeat:
// creation with O_EXCL settles any clash.
void RandomSuffix(char* out) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static uint64_t state = 0;
    if (state == 0) {
        uint64_t now =
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        state = (static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15u ^ now) | 1u;
    }
    for (size_t i = 0; i < SuffixLength; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        out[i] = letters[state % (sizeof letters - 1)];
    }
    out[SuffixLength] = '\0';
}

// Set once a signal handler has begun to remove the temporaries, as the
// process ends: from then on none is made (see CreateTemporary), and the
// handler waits for those being made at that moment.
std::atomic<bool> ending{false};
std::atomic<int> creating{0};

// Creates file's temporary for its final name.
int CreateTemporary(DurableFolder* folder, DurableFile* file) {
    size_t prefix = TemporaryPrefix(file->final, file->temporary);
    ++creating;
    int fd = -1;
    for (int tries = 0; tries < 100 && !ending; ++tries) {
        RandomSuffix(file->temporary + prefix);
        fd = openat(folder->fd, file->temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (ending) {
        // Made as the handler began: it may have missed this one.
        if (fd >= 0) {
            close(fd);
            unlinkat(folder->fd, file->temporary, 0);
        }
        fd = -1;
        errno = EINTR;
    }
    --creating;
    return fd;
}

void Remove(DurableFolder* folder, DurableFile* file) {
    if (file->fd >= 0) {
        close(file->fd);
        file->fd = -1;
    }
    unlinkat(folder->fd, file->temporary, 0);
    file->temporary[0] = '\0';
}

// A file that replaces another takes its permissions, and its owner and group
// where the system lets this user give them (root, or a group of one's own);
// otherwise it would come out as a new file does, readable by all perhaps.
void TakeModeOf(const DurableFolder* folder, const DurableFile* file) {
#ifndef _WIN32
    // A link is replaced itself, not the file it names: nothing to take.
    struct stat old;
    if (fstatat(folder->fd, file->final, &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode)) {
        return;
    }
    // The owner first: changing it may clear the mode's set-id bits.
    if (fchown(file->fd, old.st_uid, old.st_gid) != 0) {
        if (fchown(file->fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Neither is permitted: the file is this user's.
        }
    }
    fchmod(file->fd, old.st_mode & 07777);
#else
    (void)folder;
    (void)file;
#endif
}

}  // namespace

std::string PathInFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

size_t TemporaryPrefix(const char* name, char* out) {
    const size_t infix = std::strlen(TemporaryInfix);
    const size_t room = NAME_MAX - 1 - infix - SuffixLength;
    size_t keep = std::strlen(name);
    if (keep > room) {
        keep = room;
        // Never end inside a multi-byte UTF-8 character.
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
            --keep;
        }
    }
    out[0] = '.';
    std::memcpy(out + 1, name, keep);
    std::memcpy(out + 1 + keep, TemporaryInfix, infix + 1);
    return 1 + keep + infix;
}

bool DurableFolderOpen(const std::string& path, const std::string& shownAs, DurableFolder* folder,
                       std::string* error) {
    folder->path = path;
    folder->shownAs = shownAs;
    folder->waiting = 0;
    folder->writing = 0;
    for (DurableFile& file : folder->files) {
        file.temporary[0] = '\0';
    }
    folder->fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder->fd < 0) {
        int code = errno;
        *error = (shownAs.empty() ? "cannot write into " + path : "cannot write " + shownAs) +
                 ": " + Reason(code);
        return false;
    }
    return true;
}

void DurableFolderClose(DurableFolder* folder) {
    if (folder->fd < 0) {
        return;
    }
    DurableFileDrop(folder);
    for (int i = 0; i < folder->waiting; ++i) {
        Remove(folder, &folder->files[i]);
    }
    folder->waiting = 0;
    close(folder->fd);
    folder->fd = -1;
}

bool DurableFileBegin(DurableFolder* folder, const char* name, int* fd, std::string* error) {
    size_t length = std::strlen(name);
    if (length > NAME_MAX) {
        *error = "cannot write " + Shown(folder, name) + ": " + Reason(ENAMETOOLONG);
        return false;
    }
    if (!CheckReplaceable(folder, name, error)) {
        return false;
    }
    if (folder->writing == DurableWritingFiles) {
        *error = "cannot write " + Shown(folder, name) + ": " + Reason(EMFILE);
        return false;
    }
    if (folder->waiting >= DurableBatchFiles && !DurableCommit(folder, error)) {
        return false;
    }
    DurableFile* file = &folder->files[folder->waiting + folder->writing];
    std::memcpy(file->final, name, length + 1);
    file->fd = CreateTemporary(folder, file);
    // Out of descriptors: the waiting files hold them; committing frees them.
    if (file->fd < 0 && errno == EMFILE && folder->waiting > 0) {
        if (!DurableCommit(folder, error)) {
            return false;
        }
        file = &folder->files[folder->writing];
        std::memcpy(file->final, name, length + 1);
        file->fd = CreateTemporary(folder, file);
    }
    if (file->fd < 0) {
        *error = "cannot write " + Shown(folder, name) + ": " + Reason(errno);
        return false;
    }
    TakeModeOf(folder, file);
    ++folder->writing;
    *fd = file->fd;
    return true;
}

void DurableFileEnd(DurableFolder* folder) {
    if (folder->writing == 0) {
        return;
    }
    DurableFile* file = &folder->files[folder->waiting];
#ifdef __linux__
    // Start the write-back now, so the disk works while the next frames are
    // drawn and the commit's fdatasync mostly finds the work done.
    sync_file_range(file->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    (void)file;
    if (folder->waiting == 0) {
        folder->firstWaiting = std::chrono::steady_clock::now();
    }
    ++folder->waiting;
    --folder->writing;
}

void DurableFileDrop(DurableFolder* folder) {
    for (int i = 0; i < folder->writing; ++i) {
        Remove(folder, &folder->files[folder->waiting + i]);
    }
    folder->writing = 0;
}

bool DurableCommitDue(const DurableFolder* folder) {
    if (folder->waiting == 0) {
        return false;
    }
    if (folder->waiting >= DurableBatchFiles) {
        return true;
    }
    std::chrono::duration<double> waited = std::chrono::steady_clock::now() - folder->firstWaiting;
    return waited.count() >= DurableBatchSeconds;
}

bool DurableCommit(DurableFolder* folder, std::string* error) {
    std::string failure;
    auto fail = [&](const DurableFile& file, const char* step, int code) {
        if (failure.empty()) {
            failure = "cannot write " + Shown(folder, file.final) + ": " + step + Reason(code);
        }
    };
    // First every file's bytes, then the names: a name appears only for a
    // file already on the disk.
    for (int i = 0; i < folder->waiting; ++i) {
        DurableFile* file = &folder->files[i];
        int code = fdatasync(file->fd) != 0 ? errno : 0;
        if (close(file->fd) != 0 && code == 0) {
            code = errno;
        }
        file->fd = -1;
        if (code != 0) {
            fail(*file, "forcing it to disk: ", code);
            Remove(folder, file);
            file->final[0] = '\0';
        }
    }
    const DurableFile* renamed = nullptr;
    for (int i = 0; i < folder->waiting; ++i) {
        DurableFile* file = &folder->files[i];
        if (file->final[0] == '\0') {
            continue;
        }
        if (renameat(folder->fd, file->temporary, folder->fd, file->final) != 0) {
            fail(*file, "renaming the finished file into place: ", errno);
            Remove(folder, file);
        } else {
            file->temporary[0] = '\0';
            renamed = file;
        }
    }
    // Files still being written move to the front, after the batch.
    for (int i = 0; i < folder->writing; ++i) {
        folder->files[i] = folder->files[folder->waiting + i];
    }
    folder->waiting = 0;
    // The renames are entries of the folder: they last once it is on the disk.
    if (renamed != nullptr && fsync(folder->fd) != 0) {
        fail(*renamed, "forcing its folder to disk: ", errno);
    }
    if (!failure.empty()) {
        *error = failure;
        return false;
    }
    return true;
}

void DurableFolderRemoveTemporaries(const DurableFolder* folder) {
    const int fd = folder->fd;
    if (fd < 0) {
        return;
    }
    // No thread makes a temporary from now on; one that is making one now
    // removes it itself, or has finished, its name in place, within 100 ms.
    ending = true;
#ifndef _WIN32
    for (int waits = 0; creating > 0 && waits < 1000; ++waits) {
        const timespec pause = {0, 100000};
        nanosleep(&pause, nullptr);
    }
#endif
    // Every name a temporary has had and not lost: one renamed or removed
    // meanwhile is simply not there any more.
    for (const DurableFile& file : folder->files) {
        if (file.temporary[0] == '.') {
            unlinkat(fd, file.temporary, 0);
        }
    }
}
