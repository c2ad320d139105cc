// processor.h - what the processor offers beyond the baseline the build
// targets, for the few stages that have a faster form for it.
//
//   #ifdef TREFOIL_AVX2_FORMS
//   TREFOIL_AVX2 void StageAvx2();        // compiled for AVX2, this function only
//   ...  if (ProcessorHasAvx2()) StageAvx2(); else Stage();
//   #endif
//
// TREFOIL_AVX2_FORMS is defined where the compiler can build single functions
// for AVX2 (GCC and Clang on x86). Such a function may be called only when
// ProcessorHasAvx2(), and must clear the upper halves of the vector registers
// (_mm256_zeroupper) before it returns or calls other code, which otherwise runs
// slowly. Every AVX2 form gives exactly the results of the form it stands for.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__SSE2__) || defined(__x86_64__))
#define TREFOIL_AVX2_FORMS 1
#define TREFOIL_AVX2 __attribute__((target("avx2")))
// AVX-512 with byte and word lanes and 128- and 256-bit forms (F, BW, VL, DQ),
// the set the filler's masked byte stores need. Such a function may be called
// only when ProcessorHasAvx512(); the same rule on the upper halves holds.
#define TREFOIL_AVX512 __attribute__((target("avx2,bmi,bmi2,avx512f,avx512bw,avx512vl,avx512dq")))
#endif

// True when the processor (and the system, which must save its registers) has
// AVX2; false wherever TREFOIL_AVX2_FORMS is not defined.
bool ProcessorHasAvx2();
// True when the processor (and the system) has AVX-512 F, BW, VL and DQ, with
// AVX2, BMI1 and BMI2; false wherever TREFOIL_AVX2_FORMS is not defined.
bool ProcessorHasAvx512();

// The widest vector forms the stages may take, so that tests and benchmarks can
// run the narrower forms on a processor that has the wider ones: after
// LimitVectorForms(VectorForms::Avx2) ProcessorHasAvx512() is false, after
// VectorForms::Baseline both are; VectorForms::All lifts the limit.
enum class VectorForms { Baseline, Avx2, All };
void LimitVectorForms(VectorForms widest);
