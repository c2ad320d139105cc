// Which window shows the demo: SDL's, or the own Wayland window where SDL would take Wayland.
#include "app/window_choice.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: a place to choose in and the two answers expected for it, checked
// independently of each other.
struct Case {
    const char* what;
    // In order: the SDL_VIDEODRIVER value, the WAYLAND_DISPLAY value, whether an X server is
    // there, whether --renderer gpu was given. nullptr stands for an unset variable.
    WindowPlace place;
    WindowKind kind;
    // True only in rows where SDL_VIDEODRIVER is unset or empty, WAYLAND_DISPLAY is not empty and
    // the gpu renderer is not asked for: there the X server alone decides between Own and Sdl.
    bool asksForX;
};

constexpr WindowKind Sdl = WindowKind::Sdl;
constexpr WindowKind Own = WindowKind::OwnWayland;

// The rows pin the precedence: gpu beats a named driver, and a named driver beats the displays.
// Only the first list entry counts, so " wayland , x11" gives Own even beside X, while "waylandx"
// gives Sdl.
TEST(WindowChoice, AsSdlWouldChooseItsDriver) {
    const Case cases[] = {
        {"Wayland alone", {nullptr, "wayland-0", false, false}, Own, true},
        {"Wayland beside an X server (Xwayland): SDL takes X11",
         {nullptr, "wayland-0", true, false},
         Sdl,
         true},
        {"X11 alone", {nullptr, nullptr, true, false}, Sdl, false},
        {"nothing at all: SDL says why", {nullptr, nullptr, false, false}, Sdl, false},
        {"WAYLAND_DISPLAY empty", {nullptr, "", false, false}, Sdl, false},
        {"SDL_VIDEODRIVER empty counts as unset", {"", "wayland-1", false, false}, Own, true},
        {"SDL_VIDEODRIVER=wayland beside X", {"wayland", "wayland-0", true, false}, Own, false},
        {"SDL_VIDEODRIVER=wayland, no WAYLAND_DISPLAY: libwayland's default",
         {"wayland", nullptr, false, false},
         Own,
         false},
        {"SDL_VIDEODRIVER in capitals", {"WayLand", nullptr, true, false}, Own, false},
        {"SDL_VIDEODRIVER list, wayland first", {"wayland,x11", nullptr, true, false}, Own, false},
        {"SDL_VIDEODRIVER list with blanks", {" wayland , x11", nullptr, true, false}, Own, false},
        {"SDL_VIDEODRIVER list, x11 first", {"x11,wayland", "wayland-0", false, false}, Sdl, false},
        {"SDL_VIDEODRIVER=x11 on Wayland", {"x11", "wayland-0", false, false}, Sdl, false},
        {"a name that only starts like wayland", {"waylandx", nullptr, false, false}, Sdl, false},
        {"SDL_VIDEODRIVER=offscreen", {"offscreen", "wayland-0", false, false}, Sdl, false},
        {"--renderer gpu keeps SDL's window", {nullptr, "wayland-0", false, true}, Sdl, false},
        {"--renderer gpu with SDL_VIDEODRIVER=wayland",
         {"wayland", nullptr, false, true},
         Sdl,
         false},
    };
    // EXPECT lets the later rows run after a mismatch, and the label names the row that failed.
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseWindow(c.place), c.kind) << c.what;
        EXPECT_EQ(ChoiceAsksForXServer(c.place), c.asksForX) << c.what;
    }
}

}  // namespace
