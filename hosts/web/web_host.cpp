// The page's host: the frame onto a canvas, the browser's keys into the queue.
#include "hosts/web/web_host.h"

#include <emscripten/em_js.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/console_keyboard.h"
#include "hosts/kit/mode_request.h"
#include "hosts/web/web_keys.h"
#include "hosts/web/web_layout.h"
#include "picture/palette.h"
#include "study/overlay/overlay.h"

// The page side, in web_page.js.
EM_JS(int, WebPageOpen, (const uint32_t* pixels), { return TrefoilPage.open(pixels); });
EM_JS(void, WebPageGraphicsMode, (), { TrefoilPage.graphicsMode(); });
EM_JS(void, WebPageTextMode, (), { TrefoilPage.textMode(); });
EM_JS(void, WebPagePresent, (), { TrefoilPage.present(); });
EM_JS(void, WebPageRedraw, (), { TrefoilPage.redraw(); });
EM_JS(void, WebPageOverlay, (const uint32_t* pixels, int width, int height),
      { TrefoilPage.overlay(pixels, width, height); });

namespace {

constexpr const char* PageBox = "#page";
constexpr const char* Canvas = "#screen";

struct WebState {
    KeyQueue keys;
    PicturePalette palette{.order = PixelOrder::RgbaBytes};  // ImageData's order
    uint32_t pixels[ScreenBytes];
    bool presentEachCopy = true;
    bool graphics = false;
    int canvasWidth = ScreenWidth, canvasHeight = ScreenHeight;
};

// Study mode's overlays, painted at the canvas's resolution (up to this size;
// a larger canvas gets them enlarged) and drawn over the picture.
constexpr int MaxOverlayWidth = 1600;
constexpr int MaxOverlayHeight = 1000;
uint32_t overlay[MaxOverlayWidth * MaxOverlayHeight];

WebState state;
ErrorText error;

void Layout() {
    double width = 0, height = 0;
    emscripten_get_element_css_size(PageBox, &width, &height);
    const WebLayout layout = WebLayoutFor(width, height, emscripten_get_device_pixel_ratio());
    emscripten_set_canvas_element_size(Canvas, layout.canvasWidth, layout.canvasHeight);
    state.canvasWidth = layout.canvasWidth;
    state.canvasHeight = layout.canvasHeight;
    emscripten_set_element_css_size(Canvas, layout.boxWidth, layout.boxHeight);
    // A canvas loses its picture when its size is set.
    WebPageRedraw();
}

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void*) {
    const KeyModifiers modifiers{event->ctrlKey != 0, event->altKey != 0, event->metaKey != 0};
    // True keeps the browser from acting on the key as well (Tab moving the
    // focus, the arrows scrolling, F1 opening help).
    return QueueKeyPress(state.keys, event->key, modifiers) ? EM_TRUE : EM_FALSE;
}

EM_BOOL OnResize(int, const EmscriptenUiEvent*, void*) {
    Layout();
    return EM_FALSE;
}

struct Page;

}  // namespace

template <>
bool HostEntries<Page>::Start() {
    if (!WebPageOpen(state.pixels)) {
        SetErrorText(error, "this page has no canvas with id \"screen\" that can draw in 2D");
        return false;
    }
    state.keys = KeyQueue{};
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, OnKeyDown);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnResize);
    Layout();
    return true;
}

// After the demo the keys are the browser's again (F5 reloads the page).
template <>
void HostEntries<Page>::Stop() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, nullptr);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
}

template <>
bool HostEntries<Page>::SetVideoMode(uint8_t mode) {
    const ModeRequest request = RequestMode(mode, state.palette, error, "web");
    if (request == ModeRequest::Refused) {
        return false;
    }
    state.graphics = request == ModeRequest::Graphics;
    state.graphics ? WebPageGraphicsMode() : WebPageTextMode();
    return true;
}

template <>
void HostEntries<Page>::SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    PaletteSetEntry(state.palette, index, red, green, blue);
}

template <>
void HostEntries<Page>::ScreenCopied() {
    if (state.presentEachCopy) {
        WebHostPresent();
    }
}

template <>
bool HostEntries<Page>::KeyWaiting() {
    return !KeyQueueEmpty(state.keys);
}

// A page cannot wait: key presses arrive only between two calls into the demo.
// The demo reads a key only after the key test has seen one waiting.
template <>
int HostEntries<Page>::ReadKey() {
    if (KeyQueueEmpty(state.keys)) {
        std::fprintf(stderr,
                     "trefoil: a key was read with none waiting, which a page cannot wait for\n");
        std::abort();
    }
    return KeyQueuePop(state.keys);
}

template <>
const char* HostEntries<Page>::Error() {
    return error.text;
}

template <>
const char* HostEntries<Page>::Describe() {
    return "canvas 2D, one frame per animation frame";
}

void WebHostPresentEachCopy(bool each) {
    state.presentEachCopy = each;
}

void WebHostPresent() {
    if (!state.graphics) {
        return;
    }
    FrameToPixels(HostScreen, state.palette, state.pixels, ScreenWidth);
    WebPagePresent();
    if (StudyShown.overlays == 0 && !StudyShown.hud) {
        WebPageOverlay(nullptr, 0, 0);
        return;
    }
    int w = state.canvasWidth, h = state.canvasHeight;
    if (w > MaxOverlayWidth || h > MaxOverlayHeight) {
        w = MaxOverlayWidth;
        h = MaxOverlayHeight;
    }
    std::memset(overlay, 0, sizeof(uint32_t) * static_cast<size_t>(w) * static_cast<size_t>(h));
    PaintStudy({reinterpret_cast<uint8_t*>(overlay),
                w,
                h,
                static_cast<ptrdiff_t>(w) * 4,
                PixelFormat::Rgba8888,
                {0, 0, w, h}},
               StudyView, StudyShown);
    WebPageOverlay(overlay, w, h);
}

const Host WebHost = HostTable<Page>("web");
