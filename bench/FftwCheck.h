#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstdio>

#if MORVANE_BENCH_FFTW
 #include <dlfcn.h>
#endif

/** In the FFTW builds of a benchmark: false (with a message) when JUCE fell back on its
    own FFT without a word because the library could not be opened, so the figures would
    only repeat the other build's. Always true elsewhere. */
inline bool fftwInUseWhereExpected()
{
#if MORVANE_BENCH_FFTW
    const juce::dsp::FFT probe (8);
    juce::ignoreUnused (probe);

    if (dlopen ("libfftw3f.so", RTLD_NOW | RTLD_NOLOAD) == nullptr)
    {
        std::fprintf (stderr, "libfftw3f.so is not loaded: JUCE is not using FFTW here\n");
        return false;
    }
#endif
    return true;
}
