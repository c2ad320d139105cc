// What the frames drawn lately changed, and what a buffer showing an older
// one lacks.
#include "hosts/wayland/damage_history.h"

#include <algorithm>

namespace {

// Keeps the changed rectangles of the latest DamageFrames frames in a ring indexed by frame
// number, and joins those that a buffer has missed into one box.
bool Empty(const PictureRect& r) {
    return r.width <= 0 || r.height <= 0;
}

}  // namespace

void HistoryRecord(DamageHistory& history, const PictureRect& changed) {
    ++history.frames;
    history.changed[history.frames % DamageFrames] = changed;
}

PictureRect HistoryLatest(const DamageHistory& history) {
    return history.frames > 0 ? history.changed[history.frames % DamageFrames] : PictureRect{};
}

PictureRect HistoryStaleSince(const DamageHistory& history, long shows, int width, int height) {
    if (shows >= history.frames) {
        return PictureRect{};
    }
    // A gap of DamageFrames still fits the ring: with frames 10 and shows 6, frames 7 to 10 are in
    // slots 3, 0, 1 and 2. With shows 5, frame 6 has been overwritten by frame 10, so the whole
    // buffer counts.
    if (shows <= 0 || history.frames - shows > DamageFrames) {
        return PictureRect{0, 0, width, height};
    }
    PictureRect stale{};
    for (long f = shows + 1; f <= history.frames; ++f) {
        stale = RectUnion(stale, history.changed[f % DamageFrames]);
    }
    return stale;
}

PictureRect RectUnion(const PictureRect& a, const PictureRect& b) {
    if (Empty(a)) {
        return Empty(b) ? PictureRect{} : b;
    }
    if (Empty(b)) {
        return a;
    }
    int x0 = std::min(a.x, b.x);
    int y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.width, b.x + b.width);
    int y1 = std::max(a.y + a.height, b.y + b.height);
    return PictureRect{x0, y0, x1 - x0, y1 - y0};
}
