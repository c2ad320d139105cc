#include "tools/capture/capture_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "display/headless/headless_host.h"
#include "display/host.h"
#include "display/palette.h"
#include "driver/demo.h"
#include "driver/scene_tables.h"
#include "tools/capture/atomic_file.h"
#include "tools/capture/gif_writer.h"
#include "tools/capture/png_writer.h"
#include "tools/capture/raw_writer.h"

namespace {

std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

bool CheckFolder(const std::string& folder, std::string* error) {
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) {
        *error = "cannot write into " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = "cannot write into " + folder + ": it is not a folder";
        return false;
    }
    return true;
}

bool WriteRawPaletteFile(const std::string& folder, std::string* error) {
    AtomicFile file;
    if (!AtomicOpen(InFolder(folder, RawPaletteFileName), &file, error)) {
        return false;
    }
    WriteRawPalette(file.stream, HeadlessPalette());
    return AtomicCommit(&file, error);
}

// Draws frames until the one numbered target is on the screen. drawn counts
// the frames drawn so far.
void DrawUpTo(int64_t target, int64_t* drawn, ProgressBar* progress) {
    while (*drawn <= target) {
        DrawFrame();
        ++*drawn;
        ProgressUpdate(progress, static_cast<long>(*drawn));
    }
}

// Writes every chosen frame into its own file in folder.
bool CaptureFiles(const CaptureOptions& options, const std::string& folder, const uint8_t* rgb,
                  int64_t* drawn, ProgressBar* progress, std::string* error) {
    for (int64_t k = 0; k < options.count; ++k) {
        int64_t target = options.first + k * options.every;
        AtomicFile file;
        // Opened before drawing, so an unwritable folder shows at once.
        if (!AtomicOpen(InFolder(folder, CaptureFrameFileName(options.format, target)), &file,
                        error)) {
            return false;
        }
        DrawUpTo(target, drawn, progress);
        if (options.format == CaptureFormat::Png) {
            if (!WriteIndexedPng(file.stream, HostScreen, rgb, options.scale, options.aspect,
                                 error)) {
                *error = "cannot write " + file.finalPath + ": " + *error;
                AtomicAbandon(&file);
                return false;
            }
        } else {
            WriteRawFrame(file.stream, HostScreen);
        }
        if (!AtomicCommit(&file, error)) {
            return false;
        }
    }
    return true;
}

bool CaptureAnimation(const CaptureOptions& options, const std::string& path, const uint8_t* rgb,
                      int64_t* drawn, ProgressBar* progress, std::string* error) {
    AtomicFile file;
    if (!AtomicOpen(path, &file, error)) {
        return false;
    }
    GifAnimation gif;
    bool written = GifAnimationBegin(file.stream, rgb, options.scale, options.aspect, &gif, error);
    for (int64_t k = 0; written && k < options.count; ++k) {
        DrawUpTo(options.first + k * options.every, drawn, progress);
        written = GifAnimationAddFrame(&gif, HostScreen, error);
    }
    std::string endError;
    bool ended = GifAnimationEnd(&gif, &endError);
    if (written && !ended) {
        *error = endError;
        written = false;
    }
    if (!written) {
        *error = "cannot write " + path + ": " + *error;
        AtomicAbandon(&file);
        return false;
    }
    return AtomicCommit(&file, error);
}

}  // namespace

std::string CaptureFrameFileName(CaptureFormat format, int64_t frame) {
    char name[64];
    std::snprintf(name, sizeof name, "frame-%06lld.%s", static_cast<long long>(frame),
                  CaptureFormatName(format));
    return name;
}

bool RunCapture(const CaptureOptions& options, ProgressBar* progress, std::string* error) {
    std::string path = CaptureOutputPath(options);
    if (options.format != CaptureFormat::Gif && !CheckFolder(path, error)) {
        return false;
    }
    ResetSceneTables();
    HeadlessReset();
    if (!HostStart()) {
        *error = std::string("cannot start the headless display: ") + HostError();
        return false;
    }
    if (!Setup()) {
        *error = std::string("cannot start the demo: ") + SetupFailure();
        HostStop();
        return false;
    }
    uint8_t rgb[PaletteBytes];
    WidenPalette(HeadlessPalette(), rgb);

    int64_t drawn = 0;
    bool done = false;
    switch (options.format) {
        case CaptureFormat::Png:
            done = CaptureFiles(options, path, rgb, &drawn, progress, error);
            break;
        case CaptureFormat::Raw:
            done = WriteRawPaletteFile(path, error) &&
                   CaptureFiles(options, path, rgb, &drawn, progress, error);
            break;
        case CaptureFormat::Gif:
            done = CaptureAnimation(options, path, rgb, &drawn, progress, error);
            break;
    }
    ProgressFinish(progress, static_cast<long>(drawn));

    // The demo's own shut-down reads the key that ends its loop.
    HeadlessQueueKeys(" ");
    Shutdown();
    HostStop();
    return done;
}
