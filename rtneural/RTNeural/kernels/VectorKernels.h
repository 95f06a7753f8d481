#pragma once

// The vector kernels of the layers, one namespace per instruction set:
//
//   RTNeural::kernels::sse2   4-wide, the x86-64 baseline; callable anywhere
//   RTNeural::kernels::avx2   8-wide with FMA; compiled for AVX2 and FMA, so call it only
//                             after cpuHasAvx2AndFma() (Kernel.h) said yes
//
// Both have the same functions: lstmStep, dot, applyActivation and the vector math
// (exp, sigmoid, tanh) it is built on. The code is written once, in VectorKernelsBody.h,
// and compiled in each namespace for its instruction set by a target pragma, not by
// compiler flags: the rest of the program keeps running on any x86-64 CPU, and no inline
// function compiled for AVX2 can stand in for the baseline copy of itself.

#include "../Kernel.h"

#if RTNEURAL_X86_KERNELS

 #include "LstmPackedWeights.h"

 #include <cstddef>
 #include <immintrin.h>

 #define RTNEURAL_KERNEL_INLINE inline __attribute__ ((always_inline))

 #if defined(__clang__)
  #define RTNEURAL_UNROLL _Pragma ("unroll")
 #else
  #define RTNEURAL_UNROLL _Pragma ("GCC unroll 32")
 #endif

namespace RTNeural::kernels
{
enum class Activation
{
    exp,
    sigmoid,
    tanh
};
} // namespace RTNeural::kernels

namespace RTNeural::kernels::sse2
{
 #include "Sse2Vectors.h"
using Wide = F4;
 #include "VectorKernelsBody.h"
} // namespace RTNeural::kernels::sse2

 #if defined(__clang__)
  #pragma clang attribute push (__attribute__ ((target ("avx2,fma"))), apply_to = function)
 #else
  #pragma GCC push_options
  #pragma GCC target("avx2,fma")
 #endif

namespace RTNeural::kernels::avx2
{
 #include "Avx2Vectors.h"
using Wide = F8;
 #include "VectorKernelsBody.h"
} // namespace RTNeural::kernels::avx2

 #if defined(__clang__)
  #pragma clang attribute pop
 #else
  #pragma GCC pop_options
 #endif

 #undef RTNEURAL_KERNEL_INLINE
 #undef RTNEURAL_UNROLL

#endif
