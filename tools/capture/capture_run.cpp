// A capture run: frames drawn on the headless host, encoded and written in order.
#include "tools/capture/capture_run.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "display/host.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "picture/index_scaler.h"
#include "picture/palette.h"
#include "picture/png/byte_sink.h"
#include "picture/png/png_writer.h"
#include "scene/scene_tables.h"
#include "study/overlay/overlay.h"
#include "study/study_frame.h"
#include "tools/capture/durable_folder.h"
#include "tools/capture/frame_queue.h"
#include "tools/capture/gif_writer.h"
#include "tools/capture/output_target.h"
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

// A folder of files, one a frame, is written faster than one thread could:
// the writing thread begins each file, hands its frame to one of a few
// encoding threads, which encode it and write it to the file, and then ends
// the files and commits them in the frames' order, as if it had written them
// itself. So the files kept are always the frames before the first that
// failed, whatever the encoders did after it.
constexpr int MaxEncoders = 4;
constexpr int EncodesInFlight = MaxEncoders + 2;  // so an encoder never waits for work
static_assert(EncodesInFlight <= QueuedFrames && EncodesInFlight <= DurableWritingFiles);

struct EncodeJob {
    const uint8_t* frame = nullptr;
    int fd = -1;
    bool done = false;
    bool written = false;
    std::string libraryError;
    char name[32];
    ByteSink sink;
};

struct Encoders {
    std::mutex lock;
    std::condition_variable changed;
    long given = 0;    // jobs handed out so far
    long started = 0;  // of those, jobs an encoder has begun
    bool stopping = false;
    int count = 0;
    std::thread threads[MaxEncoders];
    EncodeJob jobs[EncodesInFlight];  // job n in jobs[n % EncodesInFlight]
};

Encoders encoders;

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
// library's. A reader that has gone (of standard output or of a FIFO: a pipe
// either way) ends the run quietly.
bool WriteFailed(Run* run, const ByteSink& sink, const std::string& shown, bool standardOutput,
                 const std::string& libraryError) {
    if (sink.error == EPIPE) {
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

// The enlarged picture of a frame with its overlays painted over it, in a
// buffer of the calling thread's own; null when the run draws none.
const uint8_t* OverlaidPicture(const Run* run, const uint8_t* frame) {
    const CaptureOptions& o = run->options;
    const FrameView* view = FrameViewOf(&queue, frame);
    if (view == nullptr) {
        return nullptr;
    }
    thread_local std::vector<uint8_t> picture;
    const PictureSize size = ScaledPictureSize(o.scale, o.aspect);
    picture.resize(static_cast<size_t>(size.width) * static_cast<size_t>(size.height));
    for (int y = 0; y < size.height; ++y) {
        ScaleRow(frame + SourceRow(y, size.height) * ScreenWidth, o.scale,
                 picture.data() + static_cast<size_t>(y) * static_cast<size_t>(size.width));
    }
    const StudyCanvas canvas{picture.data(), size.width,          size.height,
                             size.width,     PixelFormat::Index8, {0, 0, size.width, size.height}};
    PaintStudy(canvas, *view, {o.overlays, o.hud, false});
    return picture.data();
}

// A frame in one of the formats that hold a frame each.
// Only reads the run, so encoders may call it at once, each with its own sink.
bool EncodeFrame(const Run* run, ByteSink* sink, const uint8_t* frame, std::string* libraryError) {
    const CaptureOptions& o = run->options;
    switch (o.format) {
        case CaptureFormat::Png:
            return WriteIndexedPng(sink, frame, run->rgb, o.scale, o.aspect, libraryError,
                                   OverlaidPicture(run, frame));
        case CaptureFormat::Raw:
            return WriteRawFrame(sink, frame);
        case CaptureFormat::Rgb24:
            return WriteRgb24Frame(sink, frame, run->rgb, o.scale, o.aspect,
                                   OverlaidPicture(run, frame));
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
        written = GifAnimationAddFrame(&gif, frame, &libraryError, OverlaidPicture(run, frame)) &&
                  SinkFlush(&sink);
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
        return WriteFailed(run, sink, shown, standardOutput, libraryError);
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
        bool written = EncodeFrame(run, &sink, frame, &libraryError) && SinkFlush(&sink);
        FrameDone(&queue);
        if (!written) {
            return WriteFailed(run, sink, shown, standardOutput, libraryError);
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
        return WriteFailed(run, sink, PathInFolder(folderPath, RawPaletteFileName), false, "");
    }
    DurableFileEnd(&folder);
    return true;
}

// An encoding thread: takes the jobs in turn until told to stop and none is
// left.
void EncodeJobs(const Run* run) {
    std::unique_lock<std::mutex> hold(encoders.lock);
    for (;;) {
        encoders.changed.wait(
            hold, [] { return encoders.stopping || encoders.started < encoders.given; });
        if (encoders.started == encoders.given) {
            return;
        }
        EncodeJob* job = &encoders.jobs[encoders.started++ % EncodesInFlight];
        hold.unlock();
        SinkStart(&job->sink, job->fd);
        bool written =
            EncodeFrame(run, &job->sink, job->frame, &job->libraryError) && SinkFlush(&job->sink);
        hold.lock();
        job->written = written;
        job->done = true;
        encoders.changed.notify_all();
    }
}

// One encoder for each processor this process may run on, less the two that
// draw and commit, at least one and at most MaxEncoders; for raw frames, which
// are only copied to their files, at most two (more only cost time: measured
// with trefoil-capture-bench).
int EncoderCount(CaptureFormat format) {
    cpu_set_t usable;
    int processors = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 1;
    return std::clamp(processors - 2, 1, format == CaptureFormat::Raw ? 2 : MaxEncoders);
}

void StartEncoders(const Run* run) {
    encoders.given = 0;
    encoders.started = 0;
    encoders.stopping = false;
    encoders.count = EncoderCount(run->options.format);
    for (int i = 0; i < encoders.count; ++i) {
        encoders.threads[i] = std::thread(EncodeJobs, run);
    }
}

// Once every job given is done.
void StopEncoders() {
    {
        std::lock_guard<std::mutex> hold(encoders.lock);
        encoders.stopping = true;
        encoders.changed.notify_all();
    }
    for (int i = 0; i < encoders.count; ++i) {
        encoders.threads[i].join();
    }
}

// Hands a begun file and its frame to the encoders.
void GiveJob(EncodeJob* job, const uint8_t* frame, int fd) {
    std::lock_guard<std::mutex> hold(encoders.lock);
    job->frame = frame;
    job->fd = fd;
    job->done = false;
    job->written = false;
    job->libraryError.clear();
    ++encoders.given;
    encoders.changed.notify_all();
}

// Waits for job n (and, with all, for every job given), then tells whether
// job n is done.
bool JobDone(long n, bool wait, bool all = false) {
    std::unique_lock<std::mutex> hold(encoders.lock);
    auto done = [&] {
        for (long j = n; j < (all ? encoders.given : n + 1); ++j) {
            if (!encoders.jobs[j % EncodesInFlight].done) {
                return false;
            }
        }
        return true;
    };
    if (wait) {
        encoders.changed.wait(hold, done);
    }
    return done();
}

// Writes a frame into the file just begun, on this thread; ends the file, or
// drops it and fails.
bool WriteBegunFile(Run* run, const std::string& folderPath, const char* name, int fd,
                    const uint8_t* frame) {
    SinkStart(&sink, fd);
    std::string libraryError;
    bool written = EncodeFrame(run, &sink, frame, &libraryError) && SinkFlush(&sink);
    if (!written) {
        DurableFileDrop(&folder);
        return WriteFailed(run, sink, PathInFolder(folderPath, name), false, libraryError);
    }
    DurableFileEnd(&folder);
    return true;
}

// Every chosen frame into its own file in the folder, through the encoders.
// Jobs oldest .. next - 1 are in flight: their files begun, their frames
// taken and not yet done with.
//
// Once a write fails, the files in flight are dropped and their frames are
// written again one at a time, and so is the rest of the run: frames written
// side by side can fail where one alone would not (the last room on a disk
// taken by the frames after it), and one at a time the run keeps every frame
// that fits and fails with the first that does not.
bool WriteFrameFiles(Run* run, const std::string& folderPath) {
    const CaptureOptions& o = run->options;
    std::string error;
    long oldest = 0;
    long next = 0;
    bool oneAtATime = false;
    // The files in flight are dropped once the encoders are done with them.
    auto dropInFlight = [&] {
        JobDone(oldest, true, true);
        DurableFileDrop(&folder);
    };
    // Ends the oldest file in flight; if its write failed, goes one at a time.
    auto finishOldest = [&]() -> bool {
        JobDone(oldest, true);
        EncodeJob* job = &encoders.jobs[oldest % EncodesInFlight];
        if (job->written) {
            FrameDone(&queue);
            DurableFileEnd(&folder);
            ++oldest;
            return true;
        }
        oneAtATime = true;
        dropInFlight();
        for (; oldest < next; ++oldest) {
            EncodeJob* again = &encoders.jobs[oldest % EncodesInFlight];
            int fd = -1;
            if (!DurableFileBegin(&folder, again->name, &fd, &error)) {
                return Fail(run, error);
            }
            if (!WriteBegunFile(run, folderPath, again->name, fd, again->frame)) {
                return false;
            }
            FrameDone(&queue);
        }
        return true;
    };
    auto finishAll = [&]() -> bool {
        while (oldest < next) {
            if (!finishOldest()) {
                return false;
            }
        }
        return true;
    };
    for (int64_t k = 0; k < o.count; ++k) {
        if (next - oldest == EncodesInFlight && !finishOldest()) {
            return false;
        }
        // (finishOldest may have finished every job and gone one at a time.)
        EncodeJob* job = &encoders.jobs[next % EncodesInFlight];
        FrameFileName(o.format, ChosenFrame(o, k), job->name);
        int fd = -1;
        // Begun before drawing, so an unwritable folder shows at once.
        if (!DurableFileBegin(&folder, job->name, &fd, &error)) {
            return finishAll() && Fail(run, error);
        }
        const uint8_t* pixels = NextFrame();
        if (pixels == nullptr) {
            // Interrupted: the frames before this one are kept, as they would
            // have been had they been written one at a time.
            finishAll();  // a write that failed is the run's end; else the signal
            DurableFileDrop(&folder);
            return false;
        }
        if (oneAtATime) {
            bool written = WriteBegunFile(run, folderPath, job->name, fd, pixels);
            FrameDone(&queue);
            if (!written) {
                return false;
            }
        } else {
            GiveJob(job, pixels, fd);
            ++next;
            while (oldest < next && JobDone(oldest, false)) {
                if (!finishOldest()) {
                    return false;
                }
            }
        }
        if (DurableCommitDue(&folder) && !DurableCommit(&folder, &error)) {
            dropInFlight();
            return Fail(run, error);
        }
    }
    return finishAll();
}

bool CaptureFolder(Run* run, CaptureTarget* made) {
    const CaptureTarget& target = *made;
    std::string error;
    if (!MakeCaptureFolder(made, &error)) {
        return Fail(run, error);
    }
    if (!DurableFolderOpen(target.folder, "", &folder, &error)) {
        RemoveCaptureFolder(target);
        return Fail(run, error);
    }
    StartEncoders(run);
    bool done =
        (run->options.format != CaptureFormat::Raw || WritePaletteFile(run, target.folder)) &&
        WriteFrameFiles(run, target.folder);
    StopEncoders();
    // The files finished so far are kept however the run ends.
    if (!DurableCommit(&folder, &error) && done) {
        done = Fail(run, error);
    }
    DurableFolderClose(&folder);
    RemoveCaptureFolder(target);  // a folder this run made, if it kept no file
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
void WriteFrames(Run* run, CaptureTarget* target) {
    bool done = false;
    switch (target->kind) {
        case TargetKind::Folder:
            done = CaptureFolder(run, target);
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

// From the handler of a fault (or of abort()): the process is about to end.
void RemoveTemporariesOnFault() {
    DurableFolderRemoveTemporaries(&folder);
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
            // A frame written with overlays is drawn as study mode draws
            // it (the same bytes), so that its view is read.
            if (queue.views != nullptr && run->drawn == target) {
                DrawStudyFrame(target);
            } else {
                DrawFrame();
            }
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
    std::unique_ptr<FrameView[]> views;
    if (options.overlays != 0 || options.hud) {
        AddStudyColours(run.rgb);
        views.reset(new FrameView[QueuedFrames]);
    }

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
        HoldStopSignals(&run.signals, RemoveTemporariesOnFault);
    }
    FrameQueueReset(&queue);
    queue.views = views.get();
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
    queue.views = nullptr;
    ReleaseStopSignals(&run.signals);
    return run.result;
}
