// Formatting a host's failure into its error text.
#include "hosts/kit/error_text.h"

#include <cstdarg>
#include <cstdio>

void SetErrorText(ErrorText& error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(error.text, sizeof error.text, format, args);
    va_end(args);
}
