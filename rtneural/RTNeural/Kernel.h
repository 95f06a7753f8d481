#pragma once

// Which arithmetic a layer runs on. Every layer picks the best kernel for the CPU when
// it is constructed; tests and benchmarks may force another one per layer or per model
// with setKernel(). Choosing happens off the audio thread; forward() then costs one
// predictable branch per step.

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
 #define RTNEURAL_X86_KERNELS 1
#else
 #define RTNEURAL_X86_KERNELS 0
#endif

namespace RTNeural
{

enum class Kernel
{
    automatic, ///< the fastest kernel this CPU runs
    scalar,    ///< plain C++ with std::exp and std::tanh: any CPU, and the reference in tests
    sse2,      ///< 4-wide vectors: any x86-64 CPU
    avx2       ///< 8-wide vectors with fused multiply-add: x86-64 CPUs with AVX2 and FMA
};

/** True when the CPU has AVX2 and FMA and the operating system saves their registers.
    Asked once per process. */
inline bool cpuHasAvx2AndFma() noexcept
{
#if RTNEURAL_X86_KERNELS
    static const bool hasBoth = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }();
    return hasBoth;
#else
    return false;
#endif
}

inline bool isKernelSupported (Kernel kernel) noexcept
{
    switch (kernel)
    {
        case Kernel::automatic:
        case Kernel::scalar:
            return true;
        case Kernel::sse2:
            return RTNEURAL_X86_KERNELS != 0;
        case Kernel::avx2:
            return cpuHasAvx2AndFma();
    }

    return false;
}

/** The kernel a layer runs when asked for `requested`: automatic becomes the fastest one
    supported, and a kernel the CPU lacks falls back to the next slower one. Never returns
    Kernel::automatic. */
inline Kernel resolveKernel (Kernel requested) noexcept
{
    if (requested == Kernel::automatic)
        requested = Kernel::avx2;

    if (requested == Kernel::avx2 && ! isKernelSupported (Kernel::avx2))
        requested = Kernel::sse2;

    if (requested == Kernel::sse2 && ! isKernelSupported (Kernel::sse2))
        requested = Kernel::scalar;

    return requested;
}

inline const char* getKernelName (Kernel kernel) noexcept
{
    switch (kernel)
    {
        case Kernel::automatic: return "automatic";
        case Kernel::scalar:    return "scalar";
        case Kernel::sse2:      return "sse2";
        case Kernel::avx2:      return "avx2";
    }

    return "unknown";
}

} // namespace RTNeural
