# The project's mends of JUCE's own code on paths the plug-in ships. Debian's module
# source stays untouched: at configure time a patched module is mirrored into the build
# tree (the files its patches change copied, links to the rest), the patches from
# cmake/patches/ are applied to the copies, and JUCE's target compiles the mirror in place
# of the original. A patch fits one JUCE version only, so configuration stops when another
# is installed or a patch does not apply exactly.
#
# - juce_audio_plugin_client, VST3 client: restoring a host's state blob reads only
#   inside the blob (juce-7.0.5-vst3-state-restore.patch); the host's announced maximum
#   block is taken through BlockLengthRange::usable, a longer block is processed in slices
#   of the prepared length, a negative sample count is refused, and so is, with silence in
#   the host's outputs, audio that the buffers and the processor were not prepared for
#   (juce-7.0.5-vst3-block-lengths.patch).
# - juce_audio_processors, the VST3 client's buffer mapper in juce_VST3Common.h: maps a
#   block slice by slice, never past its scratch buffer, reads the channel maps without
#   copying them, and knows the channel counts that it and the processor were last
#   prepared for together, so that a call it cannot map is told apart before anything is
#   touched (juce-7.0.5-vst3-client-buffers.patch). Only the client uses the mapper,
#   and only the client's wrapper includes this copy; JUCE's VST3 hosting keeps compiling
#   the original, whose parts it uses are unchanged.
# - juce_core on Linux: the directory iterator skips names that are not UTF-8, and a home
#   whose path is not UTF-8 or not absolute is none (juce-7.0.5-core-utf8-names.patch); the
#   file browser behind the preset dialogs lists folders with that iterator, and a home of
#   "~" or "~/x" sent the window's font look-up into endless recursion.
# - juce_dsp, convolution: any number of threads may write to the background queue that
#   every convolution in the process shares, the audio thread without waiting, and no
#   load is lost when the queue is full (juce-7.0.5-convolution-queue.patch); the
#   engine's Nyquist bin no longer carries the last block's value into the next, so a
#   NaN made by one huge sample leaves with the response (juce-7.0.5-convolution-nyquist.patch).

set(morvane_juce_patched_version 7.0.5)

if(NOT JUCE_VERSION VERSION_EQUAL morvane_juce_patched_version)
    message(FATAL_ERROR
        "Morvane patches JUCE ${morvane_juce_patched_version} (cmake/patches/), but JUCE "
        "'${JUCE_VERSION}' was found. Install JUCE ${morvane_juce_patched_version} "
        "(Debian's juce-modules-source) or remake the patches for this version.")
endif()

include(cmake/MorvaneMirrorModule.cmake)

set(morvane_patched_modules "${PROJECT_BINARY_DIR}/juce-patched")

# morvane_patch_juce_module(<module> TARGET <JUCE target> PATCHES <file>...)
# Mirrors JUCE's <module> into the build tree with the patches applied (paths in them
# start with "<module>/") and makes <JUCE target> compile the mirror.
function(morvane_patch_juce_module module)
    cmake_parse_arguments(ARG "" "TARGET" "PATCHES" ${ARGN})
    set(source "${JUCE_MODULES_DIR}/${module}")
    set(copy "${morvane_patched_modules}/${module}")

    morvane_mirror_patched_module("${JUCE_MODULES_DIR}" "${morvane_patched_modules}" ${module}
        "${JUCE_VERSION}" ${ARG_PATCHES})

    # JUCE's module target lists the module's units, which include the rest of the module
    # by relative paths: pointing them at the copy compiles the copy.
    get_target_property(units ${ARG_TARGET} INTERFACE_SOURCES)
    list(FILTER units INCLUDE REGEX "^${source}/")
    if(NOT units)
        message(FATAL_ERROR "JUCE's ${ARG_TARGET} target compiles nothing from ${source}, which the patches expect")
    endif()
    get_target_property(all_units ${ARG_TARGET} INTERFACE_SOURCES)
    list(TRANSFORM all_units REPLACE "^${source}/" "${copy}/")
    set_property(TARGET ${ARG_TARGET} PROPERTY INTERFACE_SOURCES "${all_units}")

    message(STATUS "Morvane: JUCE ${JUCE_VERSION}'s ${module} patched in ${copy}")
endfunction()

set(morvane_patches "${PROJECT_SOURCE_DIR}/cmake/patches")

# The client's wrapper includes the patched juce_VST3Common.h by its path beside it in the
# mirror; the module's own target is left compiling the original.
morvane_mirror_patched_module("${JUCE_MODULES_DIR}" "${morvane_patched_modules}" juce_audio_processors
    "${JUCE_VERSION}" "${morvane_patches}/juce-7.0.5-vst3-client-buffers.patch")
set(MORVANE_PATCHED_VST3_COMMON "${morvane_patched_modules}/juce_audio_processors/format_types/juce_VST3Common.h")

morvane_patch_juce_module(juce_audio_plugin_client
    TARGET juce_audio_plugin_client_VST3
    PATCHES "${morvane_patches}/juce-7.0.5-vst3-state-restore.patch"
            "${morvane_patches}/juce-7.0.5-vst3-block-lengths.patch")
# The patched client calls the project's reader (processor/ClientPrivateState.h) and block
# length range (dsp/BlockLengthRange.h).
target_include_directories(juce_audio_plugin_client_VST3 INTERFACE "${PROJECT_SOURCE_DIR}")

morvane_patch_juce_module(juce_core
    TARGET juce_core
    PATCHES "${morvane_patches}/juce-7.0.5-core-utf8-names.patch")

morvane_patch_juce_module(juce_dsp
    TARGET juce_dsp
    PATCHES "${morvane_patches}/juce-7.0.5-convolution-queue.patch"
            "${morvane_patches}/juce-7.0.5-convolution-nyquist.patch")
