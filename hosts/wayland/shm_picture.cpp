// The picture scaled into shared-memory buffers on a Wayland surface,
// presented at the compositor's frame callbacks.
#include "hosts/wayland/shm_picture.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "study/overlay/overlay.h"

namespace {

// Scales the screen into a small set of shared-memory buffers and commits them to a Wayland
// surface. ShmPictureOpen binds wl_shm on an event queue of its own; then, frame by frame,
// ShmPictureDraw waits for the frame callback, takes a released buffer, brings it up to date and
// scales into it, and ShmPictureShow commits it and asks for the next callback. The damage history
// and the frame number in a buffer tell how much it lacks. The scaler is one object shared by all
// pictures in the process, while the rest of the state is in ShmPicture.
PictureScaler scaler;

// --- the connection ------------------------------------------------------------------

bool ConnectionFailed(ShmPicture& p) {
    return ShmConnectionFailed(p.display, p.error);
}

bool Flush(ShmPicture& p) {
    // A full socket (EAGAIN) is flushed by the next wait.
    if (wl_display_flush(p.display) < 0 && errno != EAGAIN) {
        return ConnectionFailed(p);
    }
    return true;
}

enum class Waited { Met, TimedOut, Failed };

// Dispatches our queue's events until met(p) holds or the steady clock
// reaches deadline. Events for other queues read on the way wait there for their owner.
template <typename Condition>
Waited DispatchUntil(ShmPicture& p, int64_t deadline, Condition met) {
    // A successful prepare_read must be followed by either a read or a cancel, so the ways out
    // below cancel before they return or go round again.
    for (;;) {
        if (wl_display_dispatch_queue_pending(p.display, p.queue) < 0) {
            ConnectionFailed(p);
            return Waited::Failed;
        }
        // Tested before the deadline, so a condition that events already queued fulfil counts as
        // met even when the time is up.
        if (met(p)) {
            return Waited::Met;
        }
        if (wl_display_prepare_read_queue(p.display, p.queue) != 0) {
            continue;  // more of ours came in: dispatch them first
        }
        // Requests still in the client's buffer must go out before sleeping, or the wait could be
        // for the answer to something the compositor has not received.
        if (wl_display_flush(p.display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(p.display);
            ConnectionFailed(p);
            return Waited::Failed;
        }
        int64_t left = deadline - MonotonicNow();
        if (left <= 0) {
            wl_display_cancel_read(p.display);
            return Waited::TimedOut;
        }
        pollfd readable{wl_display_get_fd(p.display), POLLIN, 0};
        timespec limit{static_cast<time_t>(left / 1000000000),
                       static_cast<long>(left % 1000000000)};
        int ready = ppoll(&readable, 1, &limit, nullptr);
        // After a timeout or a signal the loop goes round again. The deadline is absolute, so an
        // interrupted wait is not lengthened.
        if (ready <= 0) {
            wl_display_cancel_read(p.display);
            if (ready < 0 && errno != EINTR) {
                SetErrorText(p.error, "cannot wait for the compositor: %s", std::strerror(errno));
                return Waited::Failed;
            }
            continue;
        }
        // This only puts the events on their queues; the dispatch at the top of the next pass runs
        // the handlers.
        if (wl_display_read_events(p.display) < 0) {
            ConnectionFailed(p);
            return Waited::Failed;
        }
    }
}

// Called during the round trip in ShmPictureOpen, once for each global announced. If wl_shm is not
// among them, p.shm stays null, and that is how the open finds out.
void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t /*version*/) {
    auto& p = *static_cast<ShmPicture*>(data);
    if (p.shm == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0) {
        p.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    }
}

void GlobalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener RegistryListener = {Global, GlobalRemoved};

// A frame callback fires once, so it is destroyed here. Clearing frameCallback ends the wait in
// AwaitFrame and lets ShmPictureShow ask for a new one.
void FrameDone(void* data, wl_callback* callback, uint32_t /*time*/) {
    auto& p = *static_cast<ShmPicture*>(data);
    wl_callback_destroy(callback);
    if (p.frameCallback == callback) {
        p.frameCallback = nullptr;
    }
}

const wl_callback_listener FrameListener = {FrameDone};

// The listener holds the address of the ShmBuffer itself, so a ShmPicture must stay where it is in
// memory while its buffers exist.
void Released(void* data, wl_buffer* /*buffer*/) {
    static_cast<ShmBuffer*>(data)->busy = false;
}

const wl_buffer_listener BufferListener = {Released};

// --- buffers ---------------------------------------------------------------------------

void DestroyBuffer(ShmBuffer& b) {
    if (b.buffer != nullptr) {
        // The compositor may still be reading it: its copy of the memory
        // stays valid, and this one is written no more.
        wl_buffer_destroy(b.buffer);
    }
    if (b.pixels != nullptr) {
        munmap(b.pixels, b.bytes);
    }
    // The null buffer pointer marks the slot as not made, so FreeBuffer can fill it again.
    b = ShmBuffer{};
}

void DestroyBuffers(ShmPicture& p) {
    for (ShmBuffer& b : p.buffers) {
        DestroyBuffer(b);
    }
    // The latest frame is gone with its buffer; ShmPictureDraw takes -1 as a reason to paint
    // everything.
    p.latest = -1;
}

bool MakeBuffer(ShmPicture& p, ShmBuffer& b, int width, int height) {
    size_t stride = static_cast<size_t>(width) * 4;
    size_t bytes = stride * static_cast<size_t>(height);
    // The protocol carries sizes as signed 32-bit numbers. The products are formed in size_t so
    // that they can be compared before narrowing: 1920x1080 has a stride of 7680 and takes 8294400
    // bytes.
    if (stride > INT32_MAX || bytes > INT32_MAX) {
        SetErrorText(p.error, "a %dx%d window is too large for a shared-memory buffer", width,
                     height);
        return false;
    }
    int fd = memfd_create("trefoil-picture", MFD_CLOEXEC);
    if (fd < 0) {
        SetErrorText(p.error, "cannot make shared memory for the picture: %s",
                     std::strerror(errno));
        return false;
    }
    // A new memfd has length zero, and touching mapped pages beyond the end of the file raises
    // SIGBUS, so the size is set before mapping.
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        SetErrorText(p.error, "cannot make %zu bytes of shared memory: %s", bytes,
                     std::strerror(errno));
        close(fd);
        return false;
    }
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        SetErrorText(p.error, "cannot map %zu bytes of shared memory: %s", bytes,
                     std::strerror(errno));
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(p.shm, fd, static_cast<int32_t>(bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<int32_t>(stride),
                                         WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);  // the buffer keeps the memory
    // The mapping does not need the descriptor, and libwayland sends a duplicate of its own, so
    // ours can be closed before the request goes out.
    close(fd);
    b.pixels = static_cast<uint32_t*>(pixels);
    b.bytes = bytes;
    b.width = width;
    b.height = height;
    b.busy = false;
    // Frame 0 means nothing drawn yet, for which HistoryStaleSince returns the whole buffer.
    b.shows = 0;
    wl_buffer_add_listener(b.buffer, &BufferListener, &b);
    return true;
}

// Of the buffers made and released, the one with the latest frame; -1: none.
int BestReleased(const ShmPicture& p) {
    int best = -1;
    for (int i = 0; i < ShmBuffers; ++i) {
        const ShmBuffer& b = p.buffers[i];
        if (b.buffer != nullptr && !b.busy && (best < 0 || b.shows > p.buffers[best].shows)) {
            best = i;
        }
    }
    return best;
}

// A slot not yet made counts as free, so no waiting happens until all the buffers exist and are
// busy. It also serves as the condition for DispatchUntil.
bool AnyFree(const ShmPicture& p) {
    for (const ShmBuffer& b : p.buffers) {
        if (b.buffer == nullptr || !b.busy) {
            return true;
        }
    }
    return false;
}

// The buffer to draw the next frame into: of those released, the one with
// the latest frame (least to bring up to date); else one not yet made. Waits
// a while for a release when the compositor holds them all. -1 on failure.
int FreeBuffer(ShmPicture& p, int width, int height) {
    if (!AnyFree(p)) {
        constexpr int64_t ReleaseWaitNs = 1000000000;
        Waited waited = DispatchUntil(p, MonotonicNow() + ReleaseWaitNs, AnyFree);
        if (waited == Waited::TimedOut) {
            SetErrorText(p.error,
                         "the compositor released none of the %d picture buffers within a second",
                         ShmBuffers);
        }
        // On Failed, DispatchUntil has already set the error text; only the timeout needs its own
        // above.
        if (waited != Waited::Met) {
            return -1;
        }
    }
    int best = BestReleased(p);
    if (best >= 0) {
        // A buffer released and left unused for a while (the third one,
        // made while the window mapped) is given back.
        for (int i = 0; i < ShmBuffers; ++i) {
            ShmBuffer& b = p.buffers[i];
            // Beyond DamageFrames frames a buffer would need a full copy anyway: at frame 20, one
            // showing 15 is destroyed and one showing 16 is kept. The latest is spared because
            // CatchUp copies from it.
            if (i != best && i != p.latest && b.buffer != nullptr && !b.busy &&
                p.damage.frames - b.shows > DamageFrames) {
                DestroyBuffer(b);
            }
        }
        return best;
    }
    // A new buffer is made only when none of the existing ones is released, so there are no more
    // than the compositor's holding of them has called for.
    for (int i = 0; i < ShmBuffers; ++i) {
        if (p.buffers[i].buffer == nullptr) {
            return MakeBuffer(p, p.buffers[i], width, height) ? i : -1;
        }
    }
    return -1;  // not reached: AnyFree found one
}

// Brings buffer b up to the last frame drawn, from the buffer that holds it.
void CatchUp(ShmPicture& p, ShmBuffer& b) {
    // Needs a latest frame; ShmPictureDraw paints everything instead when there is none.
    const ShmBuffer& source = p.buffers[p.latest];
    if (&b != &source) {
        PictureRect stale = HistoryStaleSince(p.damage, b.shows, b.width, b.height);
        for (int y = stale.y; y < stale.y + stale.height; ++y) {
            // One offset serves both buffers because they have the same size and no padding
            // between rows; ShmPictureDraw discards the whole set when the size changes.
            size_t at = static_cast<size_t>(y) * b.width + stale.x;
            std::memcpy(b.pixels + at, source.pixels + at, sizeof(uint32_t) * stale.width);
        }
    }
    b.shows = p.damage.frames;
}

// Waits for the frame callback of the last commit, or for the host's
// deadline while the compositor sends none.
bool AwaitFrame(ShmPicture& p) {
    // Nothing is outstanding before the first show, or when the callback came in during another
    // wait, such as the one for a free buffer.
    if (p.frameCallback == nullptr) {
        return true;
    }
    int64_t until = CallbackWaitUntil(p.pacer, MonotonicNow());
    Waited waited =
        DispatchUntil(p, until, [](const ShmPicture& q) { return q.frameCallback == nullptr; });
    if (waited == Waited::Failed) {
        return false;
    }
    // A missed callback is no failure: the frame is drawn all the same, and the pacer goes over to
    // the host's own deadlines. The callback stays outstanding and may still arrive later.
    CallbackWaited(p.pacer, waited == Waited::Met, MonotonicNow());
    ++(waited == Waited::Met ? p.callbacksMet : p.callbacksMissed);
    return true;
}

}  // namespace

// Always returns false, so that a failing caller can return its result directly. After a protocol
// error the display can name the object concerned; otherwise the text comes from the display's
// error code, or from errno when that is 0.
bool ShmConnectionFailed(wl_display* display, ErrorText& error) {
    int code = wl_display_get_error(display);
    if (code == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t id = 0;
        uint32_t protocolCode = wl_display_get_protocol_error(display, &interface, &id);
        SetErrorText(error, "the compositor reported protocol error %u on %s %u", protocolCode,
                     interface != nullptr ? interface->name : "an object", id);
    } else {
        SetErrorText(error, "the connection to the compositor failed: %s",
                     std::strerror(code != 0 ? code : errno));
    }
    return false;
}

bool ShmPictureOpen(ShmPicture& p, wl_display* display, wl_surface* surface, int refreshHz) {
    p = ShmPicture{};
    p.latest = -1;
    p.repaintAll = true;
    p.display = display;
    p.surface = surface;
    // With a queue of its own, the picture can wait for its events without running the handlers of
    // the window's other objects.
    p.queue = wl_display_create_queue(p.display);
    p.displayOnQueue = static_cast<wl_display*>(wl_proxy_create_wrapper(p.display));
    p.surfaceOnQueue = static_cast<wl_surface*>(wl_proxy_create_wrapper(p.surface));
    if (p.queue == nullptr || p.displayOnQueue == nullptr || p.surfaceOnQueue == nullptr) {
        // Kept in a local because ShmPictureClose resets the whole struct, its error text
        // included.
        ErrorText error;
        SetErrorText(error, "out of memory for the connection's objects");
        ShmPictureClose(p);
        p.error = error;
        return false;
    }
    // Objects created through a wrapper inherit its queue, while the caller's display and surface
    // stay on theirs. The registry, wl_shm, the pools and the buffers thus all deliver their
    // events to p.queue.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(p.displayOnQueue), p.queue);
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(p.surfaceOnQueue), p.queue);
    p.registry = wl_display_get_registry(p.displayOnQueue);
    wl_registry_add_listener(p.registry, &RegistryListener, &p);
    // One round trip is enough: the compositor announces its globals before it answers the sync
    // that follows, and Global binds wl_shm on the way.
    if (wl_display_roundtrip_queue(p.display, p.queue) < 0 || p.shm == nullptr) {
        ErrorText error;
        // With no error on the connection, a null shm means that the global was not announced.
        if (p.shm == nullptr && wl_display_get_error(p.display) == 0) {
            SetErrorText(error, "the compositor offers no shared-memory buffers (wl_shm)");
        } else {
            ShmConnectionFailed(p.display, error);
        }
        ShmPictureClose(p);
        p.error = error;
        return false;
    }
    p.damageBuffer = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(p.surface)) >=
                     WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
    p.pacer = NewCallbackPacer(refreshHz);
    return true;
}

bool ShmPictureDraw(ShmPicture& p, const uint8_t* screen, const PicturePalette& palette, int width,
                    int height) {
    // By the time the compositor asks for the next frame it has taken the
    // last commit, and released the buffer that commit replaced.
    if (!AwaitFrame(p)) {
        return false;
    }
    // A window of size 0 would ask for an empty mapping, which mmap refuses.
    width = width > 1 ? width : 1;
    height = height > 1 ? height : 1;
    // All buffers share one size, so a resize discards the whole set, including those the
    // compositor still holds.
    if (p.latest >= 0 &&
        (p.buffers[p.latest].width != width || p.buffers[p.latest].height != height)) {
        DestroyBuffers(p);
    }
    if (p.latest < 0) {
        p.repaintAll = true;
    }
    if (ScalerResize(scaler, width, height)) {
        p.repaintAll = true;
    }
    int index = FreeBuffer(p, width, height);
    if (index < 0) {
        return false;
    }
    ShmBuffer& b = p.buffers[index];
    PictureRect changed;
    // Study mode's overlays are painted over the picture, so while any is on,
    // and once after the last is switched off, the buffer is drawn afresh.
    const bool overlaid = StudyShown.overlays != 0 || StudyShown.hud;
    if (overlaid || p.overlaid) {
        p.repaintAll = true;
    }
    // Stored only after the test above has used the previous value. With overlays on in frame 2
    // and off in frame 3, frame 3 is still painted whole, and frame 4 is incremental again.
    p.overlaid = overlaid;
    if (p.repaintAll) {
        // No CatchUp is needed when everything is painted anew. Recording the full rectangle makes
        // buffers that show older frames copy all of it later.
        ScalerClearBoxing(scaler, b.pixels, width);
        ScalerRedrawAll(scaler);
        ScalePicture(scaler, screen, palette, b.pixels, width);
        changed = PictureRect{0, 0, width, height};
        p.repaintAll = false;
    } else {
        // Must come before scaling, which from here writes only what changed since the latest
        // frame; otherwise areas changed in frames this buffer missed would keep old pixels.
        CatchUp(p, b);
        changed = ScalePicture(scaler, screen, palette, b.pixels, width);
    }
    if (overlaid) {
        // The overlays go on after the picture, or scaling would cover them. The change recorded
        // needs no widening, as a frame with overlays is always a full repaint.
        const PictureGeometry& g = scaler.geometry;
        PaintStudy({reinterpret_cast<uint8_t*>(b.pixels),
                    width,
                    height,
                    static_cast<ptrdiff_t>(width) * 4,
                    PixelFormat::Xrgb8888,
                    {g.x, g.y, g.width, g.height}},
                   StudyView, StudyShown);
    }
    // Recording advances the frame number, so shows is set afterwards: drawing on top of frame 7
    // makes this buffer show frame 8.
    HistoryRecord(p.damage, changed);
    b.shows = p.damage.frames;
    p.latest = index;
    p.drawnNotShown = true;
    return true;
}

bool ShmPictureShow(ShmPicture& p) {
    // Without a new drawing a second call commits nothing, so a buffer is not attached twice for
    // one frame.
    if (!p.drawnNotShown) {
        return true;
    }
    ShmBuffer& b = p.buffers[p.latest];
    PictureRect changed = HistoryLatest(p.damage);
    wl_surface_attach(p.surface, b.buffer, 0, 0);
    // An unchanged picture is still committed, without damage, because the commit also carries the
    // request for the next frame callback.
    if (changed.width > 0 && changed.height > 0) {
        if (p.damageBuffer) {
            wl_surface_damage_buffer(p.surface, changed.x, changed.y, changed.width,
                                     changed.height);
        } else {
            // The older request takes surface coordinates, which need not match buffer pixels on a
            // scaled surface, so the whole surface is marked.
            wl_surface_damage(p.surface, 0, 0, INT32_MAX, INT32_MAX);
        }
    }
    // The request takes effect with the commit below, so it has to precede it. After a missed
    // callback the old one is still outstanding and no second is requested.
    if (p.frameCallback == nullptr) {
        p.frameCallback = wl_surface_frame(p.surfaceOnQueue);
        wl_callback_add_listener(p.frameCallback, &FrameListener, &p);
    }
    wl_surface_commit(p.surface);
    // From the commit until Released runs, the compositor may read this memory, so FreeBuffer
    // passes over it.
    b.busy = true;
    p.drawnNotShown = false;
    // The pacer measures its next deadline from this moment.
    CallbackPresented(p.pacer, MonotonicNow());
    return Flush(p);
}

// Takes effect at the next ShmPictureDraw, which clears the flag once it has painted everything.
void ShmPictureRepaintAll(ShmPicture& p) {
    p.repaintAll = true;
}

void ShmPictureSetRefresh(ShmPicture& p, int refreshHz) {
    CallbackSetRefresh(p.pacer, refreshHz);
}

// Comes from the shared scaler, so it reflects the size last set by ShmPictureDraw, whichever
// picture that was for.
PictureGeometry ShmPictureGeometry() {
    return scaler.geometry;
}

// Gives 0 by 0 when no frame has been drawn since the picture was opened.
void ShmPictureBufferSize(const ShmPicture& p, int& width, int& height) {
    width = p.latest >= 0 ? p.buffers[p.latest].width : 0;
    height = p.latest >= 0 ? p.buffers[p.latest].height : 0;
}

void ShmPictureClose(ShmPicture& p) {
    // A null display means never opened or already closed, so closing twice does no harm. The null
    // tests below let ShmPictureOpen call this halfway through.
    if (p.display != nullptr) {
        DestroyBuffers(p);
        if (p.frameCallback != nullptr) {
            wl_callback_destroy(p.frameCallback);
        }
        if (p.shm != nullptr) {
            wl_shm_destroy(p.shm);
        }
        if (p.registry != nullptr) {
            wl_registry_destroy(p.registry);
        }
        if (p.surfaceOnQueue != nullptr) {
            wl_proxy_wrapper_destroy(p.surfaceOnQueue);
        }
        if (p.displayOnQueue != nullptr) {
            wl_proxy_wrapper_destroy(p.displayOnQueue);
        }
        // The queue goes last, after the objects and wrappers assigned to it.
        if (p.queue != nullptr) {
            wl_event_queue_destroy(p.queue);
        }
        // Sends the destroy requests now. The display and the surface belong to the caller and are
        // left alone.
        wl_display_flush(p.display);
    }
    p = ShmPicture{};
    p.latest = -1;
}
