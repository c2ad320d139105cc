/*
 * Writes a file under a temporary name in the target's own folder, and renames it over the target
 * once its bytes have been forced to the disk. AtomicOpen hands out the stream, and the caller
 * ends with AtomicCommit or AtomicAbandon, which close it. The temporary's path is also kept in
 * one static buffer for the signal handler, so a second file opened meanwhile would take the first
 * one's place there.
 */
#include "tools/capture/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// The temporary open now, for the signal handler. The path is copied in before
// the flag is raised, and the flag lowered before the path changes.
char signalPath[4096];
volatile sig_atomic_t signalPathSet = 0;

void RememberTemporary(const std::string& path) {
    // A path of up to 4095 bytes fits with its terminating zero; a longer one is not recorded, and
    // the handler then has nothing to remove.
    if (path.size() < sizeof signalPath) {
        std::memcpy(signalPath, path.c_str(), path.size() + 1);
        signalPathSet = 1;
    }
}

void ForgetTemporary() {
    signalPathSet = 0;
}

void OnSignal(int signal) {
    if (signalPathSet) {
        unlink(signalPath);
    }
    // With the default action back, raising the signal again ends the process by that signal, so
    // its parent sees the real cause.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// "cannot write PATH: WHAT REASON"; code 0 gives no reason.
std::string Failure(const std::string& path, const char* what, int code) {
    return "cannot write " + path + ": " + what + (code != 0 ? std::strerror(code) : "");
}

// The folder part of path, with its trailing slash, or "" for the current one.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t CreationMode() {
    // The mask can only be read by setting it, so the second call puts it back. A mask of 022
    // gives 0644.
    mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

bool AtomicOpen(const std::string& path, AtomicFile* file, std::string* error) {
    *file = AtomicFile{};
    std::string name = NameOf(path);
    if (name.empty() || name == "." || name == "..") {
        *error = "cannot write " + path + ": the path names a folder, not a file";
        return false;
    }
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        *error = "cannot write " + path + ": it is a folder";
        return false;
    }
    // The same folder means the same file system, which rename needs. "shots/a.png" gives
    // "shots/.a.png.tmp-XXXXXX", and mkstemp overwrites the X's in place, so the string then holds
    // the real name.
    std::string temporary = FolderOf(path) + "." + name + ".tmp-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = Failure(path, "", errno);
        return false;
    }
    RememberTemporary(temporary);
    // mkstemp makes the file private; the finished file gets the usual mode.
    fchmod(fd, CreationMode());
    FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        // Saved first, because close and unlink may change errno.
        int code = errno;
        close(fd);
        unlink(temporary.c_str());
        ForgetTemporary();
        *error = Failure(path, "", code);
        return false;
    }
    file->stream = stream;
    file->finalPath = path;
    file->temporaryPath = temporary;
    return true;
}

bool AtomicCommit(AtomicFile* file, std::string* error) {
    const char* step = nullptr;
    int code = 0;
    // The failed write happened earlier and its errno may be long overwritten, so code stays 0 and
    // the message gives no reason.
    if (std::ferror(file->stream)) {
        step = "a write to the temporary file failed";
    } else if (std::fflush(file->stream) != 0) {
        step = "";
        code = errno;
    } else if (fsync(fileno(file->stream)) != 0) {
        step = "forcing it to disk: ";
        code = errno;
    }
    // The stream is closed even after a failure, but the first failure keeps its message. fsync
    // had to come before this, as it needs the open descriptor.
    if (std::fclose(file->stream) != 0 && step == nullptr) {
        step = "";
        code = errno;
    }
    file->stream = nullptr;
    if (step == nullptr && std::rename(file->temporaryPath.c_str(), file->finalPath.c_str()) != 0) {
        step = "renaming the finished file into place: ";
        code = errno;
    }
    if (step != nullptr) {
        unlink(file->temporaryPath.c_str());
        ForgetTemporary();
        *error = Failure(file->finalPath, step, code);
        file->temporaryPath.clear();
        return false;
    }
    ForgetTemporary();
    file->temporaryPath.clear();
    return true;
}

void AtomicAbandon(AtomicFile* file) {
    // AtomicCommit leaves a null stream and an empty path, so abandoning after it does nothing.
    if (file->stream != nullptr) {
        std::fclose(file->stream);
        file->stream = nullptr;
    }
    if (!file->temporaryPath.empty()) {
        unlink(file->temporaryPath.c_str());
        ForgetTemporary();
        file->temporaryPath.clear();
    }
}

void RemoveTemporaryOnSignal() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);
}
