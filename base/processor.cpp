// What the processor offers, asked once: the vector instructions the fast paths choose by.
#include "base/processor.h"

#include <initializer_list>

namespace {
// Combines two answers: what the processor supports, detected on the first call and kept in a
// function-local static, and the widest form allowed, read again on every call. A limit set after
// the first query therefore still takes effect, and can be lifted later.
VectorForms widestAllowed = VectorForms::All;
}  // namespace

void LimitVectorForms(VectorForms widest) {
    widestAllowed = widest;
}

bool ProcessorHasAvx2() {
#ifdef TREFOIL_AVX2_FORMS
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available && widestAllowed >= VectorForms::Avx2;
#else
    return false;
#endif
}

bool ProcessorHasAvx512() {
#ifdef TREFOIL_AVX2_FORMS
    static const bool available = [] {
        __builtin_cpu_init();
        // One missing feature is enough for false, since functions marked TREFOIL_AVX512 are
        // compiled for all seven.
        for (const bool has :
             {__builtin_cpu_supports("avx2") != 0, __builtin_cpu_supports("bmi") != 0,
              __builtin_cpu_supports("bmi2") != 0, __builtin_cpu_supports("avx512f") != 0,
              __builtin_cpu_supports("avx512bw") != 0, __builtin_cpu_supports("avx512vl") != 0,
              __builtin_cpu_supports("avx512dq") != 0}) {
            if (!has) {
                return false;
            }
        }
        return true;
    }();
    return available && widestAllowed >= VectorForms::All;
#else
    return false;
#endif
}
