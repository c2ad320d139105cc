#include "tools/capture/capture_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "display/headless/headless_host.h"
#include "display/host.h"
#include "driver/demo.h"
#include "driver/scene_tables.h"
#include "tools/capture/byte_sink.h"
#include "tools/capture/durable_folder.h"
#include "tools/capture/gif_writer.h"
#include "tools/capture/output_target.h"
#include "tools/capture/png_writer.h"
#include "tools/capture/raw_writer.h"
#include "tools/capture/rgb24_writer.h"
#include "tools/capture/stop_signals.h"
#include "tools/capture/widened_palette.h"

namespace {

// One run's state. The sink and the folder are large and only one of each is
// in use at a time, so they live here rather than on the stack.
ByteSink sink;
DurableFolder folder;

struct Run {
    const CaptureOptions& options;
    ProgressBar* progress;
    StopSignals signals;
    uint8_t rgb[PaletteBytes];
    int64_t drawn = 0;  // frames drawn so far
    CaptureResult result;
};

// "frame-000012.png" into name, without allocating.
void FrameFileName(CaptureFormat format, int64_t frame, char (&name)[32]) {
    std::snprintf(name, sizeof name, "frame-%06lld.%s", static_cast<long long>(frame),
                  CaptureFormatName(format));
}

int64_t ChosenFrame(const CaptureOptions& options, int64_t k) {
    return options.first + k * options.every;
}

bool Fail(Run* run, const std::string& error) {
    run->result.end = CaptureEnd::Failed;
    run->result.error = error;
    return false;
}

// After a failed write: the system's reason if the sink has one, else the
// library's. A reader of standard output that has gone ends the run quietly.
bool WriteFailed(Run* run, const std::string& shown, bool standardOutput,
                 const std::string& libraryError) {
    if (standardOutput && sink.error == EPIPE) {
        run->result.end = CaptureEnd::OutputClosed;
        return false;
    }
    std::string reason = sink.error != 0 ? std::strerror(sink.error) : libraryError;
    return Fail(run,
                (standardOutput ? "cannot write to " : "cannot write ") + shown + ": " + reason);
}

// Draws frames until the one numbered target is on the screen. False, with the
// result set, if a stop signal came first.
bool DrawUpTo(Run* run, int64_t target) {
    while (run->drawn <= target) {
        if (int signal = TakeStopSignal(&run->signals)) {
            run->result.end = CaptureEnd::Interrupted;
            run->result.signal = signal;
            return false;
        }
        DrawFrame();
        ++run->drawn;
        ProgressUpdate(run->progress, static_cast<long>(run->drawn));
    }
    return true;
}

// The frame on the screen in one of the formats that hold a frame each.
bool EncodeFrame(Run* run, std::string* libraryError) {
    const CaptureOptions& o = run->options;
    switch (o.format) {
        case CaptureFormat::Png:
            return WriteIndexedPng(&sink, HostScreen, run->rgb, o.scale, o.aspect, libraryError);
        case CaptureFormat::Raw:
            return WriteRawFrame(&sink, HostScreen);
        case CaptureFormat::Rgb24:
            return WriteRgb24Frame(&sink, HostScreen, run->rgb, o.scale, o.aspect);
        case CaptureFormat::Gif:
            break;
    }
    *libraryError = "a GIF is one animation, not a file per frame";
    return false;
}

bool WriteAnimation(Run* run, const std::string& shown, bool standardOutput) {
    const CaptureOptions& o = run->options;
    std::string libraryError;
    GifAnimation gif;
    bool written = GifAnimationBegin(&sink, run->rgb, o.scale, o.aspect, &gif, &libraryError);
    bool drawing = true;
    for (int64_t k = 0; written && k < o.count; ++k) {
        drawing = DrawUpTo(run, ChosenFrame(o, k));
        if (!drawing) {
            break;
        }
        // Each frame is flushed as it is done, so a reader on a pipe sees it.
        written = GifAnimationAddFrame(&gif, HostScreen, &libraryError) && SinkFlush(&sink);
    }
    std::string endError;
    bool ended = GifAnimationEnd(&gif, &endError);
    if (!drawing) {
        return false;
    }
    if (written && !ended) {
        libraryError = endError;
    }
    if (!written || !ended || !SinkFlush(&sink)) {
        return WriteFailed(run, shown, standardOutput, libraryError);
    }
    return true;
}

// Every chosen frame, one after another, into the sink.
bool WriteAllFrames(Run* run, const std::string& shown, bool standardOutput) {
    const CaptureOptions& o = run->options;
    if (o.format == CaptureFormat::Gif) {
        return WriteAnimation(run, shown, standardOutput);
    }
    for (int64_t k = 0; k < o.count; ++k) {
        if (!DrawUpTo(run, ChosenFrame(o, k))) {
            return false;
        }
        std::string libraryError;
        if (!EncodeFrame(run, &libraryError) || !SinkFlush(&sink)) {
            return WriteFailed(run, shown, standardOutput, libraryError);
        }
    }
    return true;
}

bool WritePaletteFile(Run* run, const std::string& folderPath) {
    int fd = -1;
    std::string error;
    if (!DurableFileBegin(&folder, RawPaletteFileName, &fd, &error)) {
        return Fail(run, error);
    }
    SinkStart(&sink, fd);
    if (!WriteRawPalette(&sink, HeadlessPalette()) || !SinkFlush(&sink)) {
        DurableFileDrop(&folder);
        return WriteFailed(run, PathInFolder(folderPath, RawPaletteFileName), false, "");
    }
    DurableFileEnd(&folder);
    return true;
}

// Every chosen frame into its own file in the folder.
bool WriteFrameFiles(Run* run, const std::string& folderPath) {
    const CaptureOptions& o = run->options;
    char name[32];
    std::string error;
    for (int64_t k = 0; k < o.count; ++k) {
        int64_t frame = ChosenFrame(o, k);
        FrameFileName(o.format, frame, name);
        int fd = -1;
        // Begun before drawing, so an unwritable folder shows at once.
        if (!DurableFileBegin(&folder, name, &fd, &error)) {
            return Fail(run, error);
        }
        if (!DrawUpTo(run, frame)) {
            DurableFileDrop(&folder);
            return false;
        }
        SinkStart(&sink, fd);
        std::string libraryError;
        if (!EncodeFrame(run, &libraryError) || !SinkFlush(&sink)) {
            DurableFileDrop(&folder);
            return WriteFailed(run, PathInFolder(folderPath, name), false, libraryError);
        }
        DurableFileEnd(&folder);
        if (DurableCommitDue(&folder) && !DurableCommit(&folder, &error)) {
            return Fail(run, error);
        }
    }
    return true;
}

bool CaptureFolder(Run* run, const CaptureTarget& target) {
    std::string error;
    if (!DurableFolderOpen(target.folder, "", &folder, &error)) {
        return Fail(run, error);
    }
    bool done =
        (run->options.format != CaptureFormat::Raw || WritePaletteFile(run, target.folder)) &&
        WriteFrameFiles(run, target.folder);
    // The files finished so far are kept however the run ends.
    if (!DurableCommit(&folder, &error) && done) {
        done = Fail(run, error);
    }
    DurableFolderClose(&folder);
    return done;
}

bool CaptureFile(Run* run, const CaptureTarget& target) {
    std::string error;
    if (!DurableFolderOpen(target.folder, target.shown, &folder, &error)) {
        return Fail(run, error);
    }
    int fd = -1;
    bool done = DurableFileBegin(&folder, target.name.c_str(), &fd, &error) || Fail(run, error);
    if (done) {
        SinkStart(&sink, fd);
        done = WriteAllFrames(run, target.shown, false);
        if (done) {
            DurableFileEnd(&folder);
        } else {
            DurableFileDrop(&folder);
        }
    }
    if (done && !DurableCommit(&folder, &error)) {
        done = Fail(run, error);
    }
    DurableFolderClose(&folder);
    return done;
}

bool CaptureStream(Run* run, const CaptureTarget& target) {
    // A reader that goes away must show as EPIPE, not kill the process.
    struct sigaction ignore = {}, previous;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous);
    SinkStart(&sink, target.fd);
    bool done = WriteAllFrames(run, target.shown, target.standardOutput);
    sigaction(SIGPIPE, &previous, nullptr);
    return done;
}

}  // namespace

std::string CaptureFrameFileName(CaptureFormat format, int64_t frame) {
    char name[32];
    FrameFileName(format, frame, name);
    return name;
}

CaptureResult RunCapture(const CaptureOptions& options, ProgressBar* progress) {
    Run run{options, progress, {}, {}, 0, {}};
    CaptureTarget target;
    std::string error;
    if (!OpenCaptureTarget(options, &target, &error)) {
        Fail(&run, error);
        return run.result;
    }
    ResetSceneTables();
    HeadlessReset();
    if (!HostStart()) {
        CloseCaptureTarget(&target);
        Fail(&run, std::string("cannot start the headless display: ") + HostError());
        return run.result;
    }
    if (!Setup()) {
        CloseCaptureTarget(&target);
        Fail(&run, std::string("cannot start the demo: ") + SetupFailure());
        HostStop();
        return run.result;
    }
    WidenPalette(HeadlessPalette(), run.rgb);

    // Temporary files exist only for folders and files; a stream has none, so
    // a signal may end it the usual way at any moment.
    if (target.kind != TargetKind::Stream) {
        HoldStopSignals(&run.signals);
    }
    switch (target.kind) {
        case TargetKind::Folder:
            CaptureFolder(&run, target);
            break;
        case TargetKind::File:
            CaptureFile(&run, target);
            break;
        case TargetKind::Stream:
            CaptureStream(&run, target);
            break;
    }
    ProgressFinish(progress, static_cast<long>(run.drawn));
    CloseCaptureTarget(&target);

    // The demo's own shut-down reads the key that ends its loop.
    HeadlessQueueKeys(" ");
    Shutdown();
    HostStop();
    ReleaseStopSignals(&run.signals);
    return run.result;
}
