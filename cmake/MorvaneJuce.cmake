# The project's JUCE set-up.
#
# JUCE modules are compiled twice: once into the plug-in (which needs the plug-in
# client's own definitions) and once into `morvane_juce`, a static library that the
# tests, benchmarks and tools share. The project's own libraries are compiled once,
# against `morvane_juce_headers`, and linked into both, so the JUCE settings that
# shape class layouts live here, in one place.
#
# Both JUCEs compile the project's mends of JUCE's own code (cmake/MorvaneJucePatches.cmake).

include(cmake/MorvaneJucePatches.cmake)

set(MORVANE_JUCE_MODULES
    juce_core juce_events juce_data_structures
    juce_audio_basics juce_audio_formats juce_dsp
    juce_graphics juce_gui_basics juce_audio_processors)

set(MORVANE_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

foreach(module IN LISTS MORVANE_JUCE_MODULES)
    list(APPEND MORVANE_JUCE_DEFINITIONS JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

# Headers and settings only: no module sources.
add_library(morvane_juce_headers INTERFACE)
target_include_directories(morvane_juce_headers SYSTEM INTERFACE "${JUCE_MODULES_DIR}")
target_compile_definitions(morvane_juce_headers INTERFACE ${MORVANE_JUCE_DEFINITIONS})
target_compile_features(morvane_juce_headers INTERFACE cxx_std_17)

# Warning flags for the project's own targets.
add_library(morvane_warnings INTERFACE)
target_link_libraries(morvane_warnings INTERFACE juce::juce_recommended_warning_flags)
if(MORVANE_WERROR)
    target_compile_options(morvane_warnings INTERFACE -Werror)
endif()

# FFTW behind JUCE's FFT, and so behind every convolution. SHARED makes JUCE open
# libfftw3f.so at run time (Debian ships that name only in libfftw3-dev) and use its own
# FFT when it cannot. Only the modules' sources read it, so the class layouts stay the
# same either way. docs/benchmarks.md has the figures behind the default.
set(MORVANE_FFTW OFF CACHE STRING "FFTW behind JUCE's FFT in the plug-in and morvane_juce: OFF or SHARED")
set_property(CACHE MORVANE_FFTW PROPERTY STRINGS OFF SHARED)

set(MORVANE_FFTW_DEFINITIONS "")
if(MORVANE_FFTW STREQUAL "SHARED")
    set(MORVANE_FFTW_DEFINITIONS JUCE_DSP_USE_SHARED_FFTW=1)
elseif(MORVANE_FFTW)
    message(FATAL_ERROR "MORVANE_FFTW must be OFF or SHARED, not '${MORVANE_FFTW}'")
endif()

# A static library of the JUCE modules for everything that is not the plug-in; extra
# arguments are compile definitions for the modules' sources.
function(morvane_add_juce_library target)
    add_library(${target} STATIC)
    target_link_libraries(${target}
        PRIVATE
            juce::juce_core juce::juce_events juce::juce_data_structures
            juce::juce_audio_basics juce::juce_audio_formats juce::juce_dsp
            juce::juce_graphics juce::juce_gui_basics juce::juce_audio_processors
            juce::juce_recommended_config_flags
            # Debian's juce_graphics decodes images with the system libpng and libjpeg.
            juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        PUBLIC
            morvane_juce_headers)
    target_compile_definitions(${target} PRIVATE
        JUCE_STANDALONE_APPLICATION=0
        JUCE_PLUGINHOST_VST3=1
        ${ARGN})
endfunction()

# JUCE for the tests, benchmarks, tools and the test host.
morvane_add_juce_library(morvane_juce ${MORVANE_FFTW_DEFINITIONS})

# For the benchmarks only: the same JUCE on FFTW, to measure one FFT against the other.
# Built when the name JUCE opens (libfftw3f.so) is installed.
if(MORVANE_BUILD_BENCH)
    find_library(MORVANE_FFTW3F_LIBRARY NAMES fftw3f)
    if(MORVANE_FFTW3F_LIBRARY)
        morvane_add_juce_library(morvane_juce_fftw JUCE_DSP_USE_SHARED_FFTW=1)
    endif()
endif()

# Adds a project library compiled once against the shared JUCE headers.
function(morvane_add_library target)
    add_library(${target} STATIC ${ARGN})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target}
        PUBLIC morvane_juce_headers
        PRIVATE morvane_warnings juce::juce_recommended_config_flags)
endfunction()
