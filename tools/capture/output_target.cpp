// What --output names, and so how the frames reach it.
#include "tools/capture/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

bool FormatNeedsFolder(const CaptureOptions& options, const std::string& path) {
    if (options.format != CaptureFormat::Png && options.format != CaptureFormat::Raw) {
        return false;
    }
    CaptureFormat named;
    return !FormatFromOutputName(path, &named) || named != options.format;
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder part of path, without its last slash: "." for the current
// folder, "/" for the root.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// path without the slashes it ends in ("shots" for "shots/"), "/" for the root.
std::string WithoutTrailingSlashes(const std::string& path) {
    size_t end = path.find_last_not_of('/');
    return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

// A png or raw folder that does not exist: made when the writing starts if
// its parent folder exists. A symbolic link to nothing is left as it is.
bool UseMissingFolder(const std::string& path, CaptureTarget* target, std::string* error) {
    const std::string prefix = "cannot write into " + path + ": ";
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        *error = prefix + "it is a symbolic link to nothing, left as it is";
        return false;
    }
    std::string parent = FolderOf(WithoutTrailingSlashes(path));
    if (stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = prefix + "there is no folder " + parent + " to make it in";
        return false;
    }
    target->kind = TargetKind::Folder;
    target->folder = path;
    target->makeFolder = true;
    return true;
}

bool Refuse(const std::string& shown, const std::string& why, std::string* error) {
    *error = "cannot write " + shown + ": " + why;
    return false;
}

bool OpenStream(const std::string& path, CaptureTarget* target, std::string* error) {
    target->kind = TargetKind::Stream;
    target->fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (target->fd < 0) {
        return Refuse(target->shown, std::strerror(errno), error);
    }
    if (isatty(target->fd)) {
        CloseCaptureTarget(target);
        return Refuse(target->shown, "it is a terminal", error);
    }
    return true;
}

bool OpenStandardOutput(CaptureTarget* target, std::string* error) {
    target->kind = TargetKind::Stream;
    target->shown = "standard output";
    target->standardOutput = true;
    struct stat info;
    if (fstat(STDOUT_FILENO, &info) != 0) {
        *error = std::string("cannot write to standard output: ") + std::strerror(errno);
        return false;
    }
    if (isatty(STDOUT_FILENO)) {
        *error =
            "cannot write to standard output: it is a terminal (pipe it into a program, or give "
            "--output a file)";
        return false;
    }
    target->fd = STDOUT_FILENO;
    return true;
}

#ifndef _WIN32
// In a sticky folder that anyone may write (/tmp), a link is followed only if
// it is this user's or the folder owner's: anyone else's may have been planted
// there to make this run replace a file of its choosing. The kernel applies
// the same rule to opening through such links (protected_symlinks); the file
// here is replaced by a rename in the folder the link leads to, which that
// rule does not reach.
bool LinkMayBeFollowed(const std::string& path, const struct stat& link) {
    struct stat folder;
    if (stat(FolderOf(path).c_str(), &folder) != 0) {
        return false;
    }
    bool open = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !open || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

// Follows the links from path one by one, as far as they go; false (and
// error set) at one that must not be followed.
bool CheckLinks(const std::string& shown, std::string path, std::string* error) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link;
        if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return true;
        }
        if (!LinkMayBeFollowed(path, link)) {
            return Refuse(shown,
                          (path == shown ? std::string("it is") : "it leads to " + path + ",") +
                              " another user's symbolic link in a folder that anyone may "
                              "write: not followed, left as it is",
                          error);
        }
        char to[PATH_MAX];
        ssize_t length = readlink(path.c_str(), to, sizeof to - 1);
        if (length < 0) {
            return true;  // realpath will tell
        }
        to[length] = '\0';
        path = to[0] == '/' ? std::string(to) : FolderOf(path) + "/" + to;
    }
    return true;
}
#else
// Windows: the tool sees no symbolic links there (S_ISLNK is never true).
bool CheckLinks(const std::string&, const std::string&, std::string*) {
    return true;
}
#endif

// A file written atomically at path, or at what the symbolic link path is.
bool UseFile(const std::string& path, CaptureTarget* target, std::string* error) {
    target->kind = TargetKind::File;
    struct stat link;
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) == nullptr) {
            return Refuse(target->shown,
                          errno == ENOENT ? "it is a symbolic link to nothing, left as it is"
                                          : std::strerror(errno),
                          error);
        }
        target->folder = FolderOf(resolved);
        target->name = NameOf(resolved);
        return true;
    }
    target->folder = FolderOf(path);
    target->name = NameOf(path);
    return true;
}

}  // namespace

bool OpenCaptureTarget(const CaptureOptions& options, CaptureTarget* target, std::string* error) {
    *target = CaptureTarget{};
    std::string path = CaptureOutputPath(options);
    target->shown = path;
    if (path == StandardOutputName) {
        return OpenStandardOutput(target, error);
    }
    // Whatever the link leads to (a file, a folder, a device), the same rule.
    if (!CheckLinks(path, path, error)) {
        return false;
    }
    bool needsFolder = FormatNeedsFolder(options, path);
    std::string name = NameOf(path);
    if (!needsFolder && (name.empty() || name == "." || name == "..")) {
        return Refuse(path, "the path names a folder, not a file", error);
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        int code = errno;
        if (needsFolder) {
            if (code == ENOENT) {
                return UseMissingFolder(path, target, error);
            }
            *error = "cannot write into " + path + ": " + std::strerror(code);
            return false;
        }
        if (code != ENOENT) {
            return Refuse(path, std::strerror(code), error);
        }
        return UseFile(path, target, error);
    }
    if (S_ISDIR(info.st_mode)) {
        if (options.format == CaptureFormat::Png || options.format == CaptureFormat::Raw) {
            target->kind = TargetKind::Folder;
            target->folder = path;
            return true;
        }
        return Refuse(path, "it is a folder", error);
    }
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
        return OpenStream(path, target, error);
    }
    if (S_ISBLK(info.st_mode)) {
        return Refuse(path, "it is a block device, left as it is", error);
    }
    if (!S_ISREG(info.st_mode)) {
        return Refuse(path, "it is not a regular file, left as it is", error);
    }
    if (needsFolder) {
        *error = "cannot write into " + path + ": it is not a folder";
        return false;
    }
    return UseFile(path, target, error);
}

void CloseCaptureTarget(CaptureTarget* target) {
    if (target->fd >= 0 && !target->standardOutput) {
        close(target->fd);
    }
    target->fd = -1;
}

bool MakeCaptureFolder(CaptureTarget* target, std::string* error) {
    if (!target->makeFolder) {
        return true;
    }
    const std::string& path = target->folder;
    if (mkdir(path.c_str(), 0777) != 0) {
        int code = errno;
        struct stat info;
        target->makeFolder = false;
        if (code == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return true;  // made by someone else meanwhile: used, and never removed
        }
        *error = "cannot make the folder " + path + ": " + std::strerror(code);
        return false;
    }
    // The new entry in the parent lasts a power cut as the files inside do.
    int parent =
        open(FolderOf(WithoutTrailingSlashes(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0 || fsync(parent) != 0) {
        int code = errno;
        if (parent >= 0) {
            close(parent);
        }
        rmdir(path.c_str());
        target->makeFolder = false;
        *error = "cannot make the folder " + path + ": " + std::strerror(code);
        return false;
    }
    close(parent);
    return true;
}

void RemoveCaptureFolder(const CaptureTarget& target) {
    if (target.makeFolder) {
        rmdir(target.folder.c_str());  // fails, and keeps it, unless it is empty
    }
}
