// Turns LeakSanitizer off in a sanitized build of the window host's tests (see CMakeLists.txt).
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
