// What the processor offers, asked once: the vector instructions the fast paths choose by.
#include "base/processor.h"

bool ProcessorHasAvx2() {
#ifdef TREFOIL_AVX2_FORMS
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
#else
    return false;
#endif
}
