// mode_request.h - what a video mode request asks of a host, and the part of
// it that is the same on every platform.
//
//   switch (RequestMode(mode, palette, error, "window")) {
//       case ModeRequest::Text:     ... close the picture ...; return true;
//       case ModeRequest::Refused:  return false;   // error says why
//       case ModeRequest::Graphics: ... show the black picture ...; return true;
//   }
//
// Entering the graphics mode clears the screen and loads a palette that is
// black throughout, as the mode set of the hardware does: RequestMode has done
// both when it answers Graphics. A mode other than the two is refused with
// "video mode 0xNN is not offered by the <host> host".
#pragma once

#include <cstdint>

#include "hosts/kit/error_text.h"
#include "picture/palette.h"

enum class ModeRequest { Graphics, Text, Refused };

ModeRequest RequestMode(uint8_t mode, PicturePalette& palette, ErrorText& error,
                        const char* hostName);
