// png_save.cpp - a frame as a new PNG file, written whole under a temporary name and linked into
// place.
#include "picture/png/png_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "picture/png/byte_sink.h"
#include "picture/png/png_writer.h"

namespace {

// Writes the PNG to a temporary file in the target's folder, then links it to the first free name:
// stem.png, stem-2.png, up to stem-99.png. Since link fails on a taken name, no existing file is
// replaced, and a name appears only once the data is synced.
constexpr int MostNames = 99;

std::string FolderOf(const std::string& stem) {
    const size_t slash = stem.rfind('/');
    // The slash is kept so that "/shot" gives "/" and not an empty folder.
    return slash == std::string::npos ? "." : stem.substr(0, slash + 1);
}

}  // namespace

bool SaveNewPng(const std::string& stem, const uint8_t* frame, const uint8_t* palette8,
                std::string* saved, std::string* error) {
    std::string temporary = FolderOf(stem) + "/.trefoil-save-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = "cannot write in " + FolderOf(stem) + ": " + std::strerror(errno);
        return false;
    }
    // The mask can only be read by setting it, so it is put back at once. mkstemp's file is
    // private to its owner; a mask of 022 later makes it 0644.
    const mode_t mask = umask(0);
    umask(mask);
    auto sink = std::make_unique<ByteSink>();
    SinkStart(sink.get(), fd);
    std::string libraryError;
    bool written = WriteIndexedPng(sink.get(), frame, palette8, 1, false, &libraryError) &&
                   SinkFlush(sink.get());
    if (!written) {
        *error = "cannot write " + stem +
                 ".png: " + (sink->error != 0 ? std::strerror(sink->error) : libraryError);
    } else if (fchmod(fd, 0666 & ~mask) != 0 || fsync(fd) != 0) {
        *error = "cannot write " + stem + ".png: " + std::strerror(errno);
        written = false;
    }
    // Closed even after a failure, whose message is then kept.
    if (close(fd) != 0 && written) {
        *error = "cannot write " + stem + ".png: " + std::strerror(errno);
        written = false;
    }
    bool linked = false;
    for (int k = 1; written && !linked && k <= MostNames; ++k) {
        const std::string name = k == 1 ? stem + ".png" : stem + "-" + std::to_string(k) + ".png";
        if (link(temporary.c_str(), name.c_str()) == 0) {
            *saved = name;
            linked = true;
        } else if (errno != EEXIST) {
            *error = "cannot save " + name + ": " + std::strerror(errno);
            written = false;
        }
    }
    if (written && !linked) {
        *error = "cannot save " + stem + ".png: it and " + std::to_string(MostNames - 1) +
                 " numbered names beside it are taken";
    }
    // Runs on success and failure alike; a linked file lives on under its new name.
    unlink(temporary.c_str());
    return linked;
}
