#include "tools/capture/capture_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "display/headless/headless_host.h"
#include "display/host.h"
#include "display/palette.h"
#include "driver/demo.h"
#include "driver/scene_tables.h"
#include "tools/capture/byte_sink.h"
#include "tools/capture/durable_folder.h"
#include "tools/capture/frame_queue.h"
#include "tools/capture/gif_writer.h"
#include "tools/capture/output_target.h"
#include "tools/capture/png_writer.h"
#include "tools/capture/raw_writer.h"
#include "tools/capture/rgb24_writer.h"
#include "tools/capture/stop_signals.h"

namespace {

// One run's state. This thread draws the frames and hands each chosen one
// through the queue to a writing thread, which owns the sink and the folder.
// Those three are large and only one of each is in use at a time, so they
// live here rather than on a stack.
FrameQueue queue;
ByteSink sink;
DurableFolder folder;

struct Run {
    const CaptureOptions& options;
    ProgressBar* progress;
    StopSignals signals;
    uint8_t rgb[PaletteBytes];
    int64_t drawn = 0;     // frames drawn so far
    CaptureResult result;  // the writer's; a signal taken overrides it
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

// The next chosen frame, from the drawing thread; null if the run was
// interrupted first.
const uint8_t* NextFrame() {
    return FrameTake(&queue);
}

// A frame in one of the formats that hold a frame each.
bool EncodeFrame(Run* run, const uint8_t* frame, std::string* libraryError) {
    const CaptureOptions& o = run->options;
    switch (o.format) {
        case CaptureFormat::Png:
            return WriteIndexedPng(&sink, frame, run->rgb, o.scale, o.aspect, libraryError);
        case CaptureFormat::Raw:
            return WriteRawFrame(&sink, frame);
        case CaptureFormat::Rgb24:
            return WriteRgb24Frame(&sink, frame, run->rgb, o.scale, o.aspect);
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
        const uint8_t* frame = NextFrame();
        drawing = frame != nullptr;
        if (!drawing) {
            break;
        }
        // Each frame is flushed as it is done, so a reader on a pipe sees it.
        written = GifAnimationAddFrame(&gif, frame, &libraryError) && SinkFlush(&sink);
        FrameDone(&queue);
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
        const uint8_t* frame = NextFrame();
        if (frame == nullptr) {
            return false;
        }
        std::string libraryError;
        bool written = EncodeFrame(run, frame, &libraryError) && SinkFlush(&sink);
        FrameDone(&queue);
        if (!written) {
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
        const uint8_t* pixels = NextFrame();
        if (pixels == nullptr) {
            DurableFileDrop(&folder);
            return false;
        }
        SinkStart(&sink, fd);
        std::string libraryError;
        bool written = EncodeFrame(run, pixels, &libraryError) && SinkFlush(&sink);
        FrameDone(&queue);
        if (!written) {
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
    SinkStart(&sink, target.fd);
    return WriteAllFrames(run, target.shown, target.standardOutput);
}

// The writing thread: everything that touches the output.
void WriteFrames(Run* run, const CaptureTarget* target) {
    bool done = false;
    switch (target->kind) {
        case TargetKind::Folder:
            done = CaptureFolder(run, *target);
            break;
        case TargetKind::File:
            done = CaptureFile(run, *target);
            break;
        case TargetKind::Stream:
            done = CaptureStream(run, *target);
            break;
    }
    if (!done) {
        FramesRefused(&queue);
    }
}

// The drawing thread's part: draws every frame up to the last chosen one and
// hands the chosen ones to the writer. Returns the stop signal taken, or 0.
int DrawFrames(Run* run) {
    const CaptureOptions& o = run->options;
    for (int64_t k = 0; k < o.count; ++k) {
        int64_t target = ChosenFrame(o, k);
        while (run->drawn <= target) {
            if (int signal = TakeStopSignal(&run->signals)) {
                FramesEnd(&queue, true);
                return signal;
            }
            // A writer that has failed shows at once, not when the next chosen
            // frame is ready.
            if (queue.refused) {
                FramesEnd(&queue, false);
                return 0;
            }
            DrawFrame();
            ++run->drawn;
            ProgressUpdate(run->progress, static_cast<long>(run->drawn));
        }
        if (!FramePut(&queue, HostScreen)) {
            break;
        }
    }
    FramesEnd(&queue, false);
    return 0;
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
    // a signal may end it the usual way at any moment. Held before the writer
    // starts, so that it inherits the mask and the signals come here.
    struct sigaction ignore = {}, previousPipe;
    if (target.kind == TargetKind::Stream) {
        // A reader that goes away must show as EPIPE, not kill the process.
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &previousPipe);
    } else {
        HoldStopSignals(&run.signals);
    }
    FrameQueueReset(&queue);
    std::thread writer(WriteFrames, &run, &target);
    int signal = DrawFrames(&run);
    writer.join();
    if (signal != 0) {
        run.result = CaptureResult{CaptureEnd::Interrupted, signal, ""};
    }
    ProgressFinish(progress, static_cast<long>(run.drawn));
    CloseCaptureTarget(&target);
    if (target.kind == TargetKind::Stream) {
        sigaction(SIGPIPE, &previousPipe, nullptr);
    }

    // The demo's own shut-down reads the key that ends its loop.
    HeadlessQueueKeys(" ");
    Shutdown();
    HostStop();
    ReleaseStopSignals(&run.signals);
    return run.result;
}
