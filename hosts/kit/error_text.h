// error_text.h - a host's reason for its last failure: one line, formatted as
// printf formats, kept until the next failure.
//
//   ErrorText error;
//   SetErrorText(error, "video mode 0x%02X is not offered", mode);
//   return error.text;   // what the host's Error entry gives
#pragma once

struct ErrorText {
    char text[512] = "";
};

[[gnu::format(printf, 2, 3)]] void SetErrorText(ErrorText& error, const char* format, ...);
