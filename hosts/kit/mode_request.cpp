// The mode request every platform host answers the same way.
#include "hosts/kit/mode_request.h"

#include <cstring>

#include "base/screen.h"
#include "display/video_mode.h"

// Only a graphics request touches HostScreen and the palette, so a text or refused request leaves
// the last picture and its colours as they were. The error text is written only on refusal.
ModeRequest RequestMode(uint8_t mode, PicturePalette& palette, ErrorText& error,
                        const char* hostName) {
    if (mode == TextMode) {
        return ModeRequest::Text;
    }
    if (mode != GraphicsMode) {
        SetErrorText(error, "video mode 0x%02X is not offered by the %s host", mode, hostName);
        return ModeRequest::Refused;
    }
    std::memset(HostScreen, 0, sizeof HostScreen);
    PaletteClear(palette);
    return ModeRequest::Graphics;
}
