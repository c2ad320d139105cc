// Chooses between SDL's window and the own Wayland window, as SDL would choose its driver.
#include "app/window_choice.h"

#include <cctype>
#include <cstring>

namespace {

bool Set(const char* value) {
    return value != nullptr && *value != '\0';
}

// Whether the first name of a comma-separated list of drivers is wayland,
// in any case, blanks around it aside.
bool FirstDriverIsWayland(const char* list) {
    while (*list == ' ') {
        ++list;
    }
    const char* end = std::strchr(list, ',');
    size_t length = end != nullptr ? static_cast<size_t>(end - list) : std::strlen(list);
    while (length > 0 && list[length - 1] == ' ') {
        --length;
    }
    const char* wayland = "wayland";
    if (length != std::strlen(wayland)) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(list[i])) != wayland[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ChoiceAsksForXServer(const WindowPlace& place) {
    return !place.gpuAsked && !Set(place.sdlVideoDriver) && Set(place.waylandDisplay);
}

WindowKind ChooseWindow(const WindowPlace& place) {
    if (place.gpuAsked) {
        return WindowKind::Sdl;
    }
    if (Set(place.sdlVideoDriver)) {
        return FirstDriverIsWayland(place.sdlVideoDriver) ? WindowKind::OwnWayland
                                                          : WindowKind::Sdl;
    }
    return Set(place.waylandDisplay) && !place.xServer ? WindowKind::OwnWayland : WindowKind::Sdl;
}
