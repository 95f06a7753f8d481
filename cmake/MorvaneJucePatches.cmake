# The project's mends of JUCE's own code on paths the plug-in ships. Debian's module
# source stays untouched: at configure time the module is mirrored into the build tree
# (the files a patch changes copied, links to the rest), the patch from cmake/patches/
# is applied to the copies, and JUCE's target compiles the mirror in place of the
# original. A patch fits one JUCE version only, so configuration stops when another is
# installed or the patch does not apply exactly.
#
# juce_audio_plugin_client, VST3 client: restoring a host's state blob reads only inside
# the blob (cmake/patches/juce-7.0.5-vst3-state-restore.patch).

set(morvane_juce_patched_version 7.0.5)
set(morvane_vst3_patch "${PROJECT_SOURCE_DIR}/cmake/patches/juce-7.0.5-vst3-state-restore.patch")

if(NOT JUCE_VERSION VERSION_EQUAL morvane_juce_patched_version)
    message(FATAL_ERROR
        "Morvane patches the VST3 client of JUCE ${morvane_juce_patched_version} "
        "(${morvane_vst3_patch}), but JUCE '${JUCE_VERSION}' was found. Install JUCE "
        "${morvane_juce_patched_version} (Debian's juce-modules-source) or remake the patch "
        "for this version.")
endif()

find_program(MORVANE_PATCH_PROGRAM patch)
if(NOT MORVANE_PATCH_PROGRAM)
    message(FATAL_ERROR "Morvane needs the 'patch' program to mend JUCE's VST3 client (Debian package: patch)")
endif()

set(morvane_client_source "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(morvane_patched_modules "${PROJECT_BINARY_DIR}/juce-patched")
set(morvane_client_copy "${morvane_patched_modules}/juce_audio_plugin_client")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${morvane_vst3_patch}")

# Copied and patched again only when the patch, this file or the JUCE they apply to
# changed, so a reconfigure does not rebuild the client.
file(SHA256 "${morvane_vst3_patch}" morvane_patch_hash)
file(SHA256 "${CMAKE_CURRENT_LIST_FILE}" morvane_patching_hash)
set(morvane_patch_stamp "${morvane_patched_modules}/juce_audio_plugin_client.stamp")
set(morvane_patch_stamp_text "${JUCE_VERSION} ${morvane_client_source} ${morvane_patch_hash} ${morvane_patching_hash}")
set(morvane_previous_stamp "")
if(EXISTS "${morvane_patch_stamp}" AND EXISTS "${morvane_client_copy}")
    file(READ "${morvane_patch_stamp}" morvane_previous_stamp)
endif()

if(NOT morvane_previous_stamp STREQUAL morvane_patch_stamp_text)
    file(REMOVE_RECURSE "${morvane_client_copy}" "${morvane_patch_stamp}")
    # Only the files the patch changes are copied; every other file is a link to JUCE's,
    # so a header reached both through the copy and through JUCE's include path (the
    # module's own header includes some) stays one file for #pragma once.
    file(STRINGS "${morvane_vst3_patch}" morvane_patched_files REGEX "^\\+\\+\\+ b/")
    list(TRANSFORM morvane_patched_files REPLACE "^\\+\\+\\+ b/juce_audio_plugin_client/([^\t\r]+).*$" "\\1")
    file(GLOB_RECURSE morvane_client_files LIST_DIRECTORIES FALSE RELATIVE "${morvane_client_source}"
        "${morvane_client_source}/*")
    foreach(file IN LISTS morvane_client_files)
        get_filename_component(directory "${morvane_client_copy}/${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${directory}")
        if(file IN_LIST morvane_patched_files)
            file(COPY_FILE "${morvane_client_source}/${file}" "${morvane_client_copy}/${file}")
        else()
            file(CREATE_LINK "${morvane_client_source}/${file}" "${morvane_client_copy}/${file}" SYMBOLIC)
        endif()
    endforeach()
    # -F0: every line of context must match, so a differently patched JUCE is refused.
    execute_process(
        COMMAND "${MORVANE_PATCH_PROGRAM}" -p1 -F0 --batch --forward --no-backup-if-mismatch
                --reject-file=- -d "${morvane_patched_modules}" -i "${morvane_vst3_patch}"
        RESULT_VARIABLE morvane_patch_result
        OUTPUT_VARIABLE morvane_patch_output
        ERROR_VARIABLE morvane_patch_output)
    if(NOT morvane_patch_result EQUAL 0)
        file(REMOVE_RECURSE "${morvane_client_copy}")
        message(FATAL_ERROR
            "The patch ${morvane_vst3_patch} does not apply to ${morvane_client_source} "
            "(JUCE ${JUCE_VERSION}):\n${morvane_patch_output}")
    endif()
    file(WRITE "${morvane_patch_stamp}" "${morvane_patch_stamp_text}")
endif()

# JUCE's VST3 client target lists the module's units (each compiles only for its own
# format), which include the rest of the client by relative paths: pointing them at the
# copy compiles the copy.
get_target_property(morvane_client_units juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
if(NOT "${morvane_client_source}/juce_audio_plugin_client_VST3.cpp" IN_LIST morvane_client_units)
    message(FATAL_ERROR
        "JUCE's juce_audio_plugin_client_VST3 target does not compile "
        "${morvane_client_source}/juce_audio_plugin_client_VST3.cpp, which the patch expects: "
        "'${morvane_client_units}'")
endif()
list(TRANSFORM morvane_client_units REPLACE "^${morvane_client_source}/" "${morvane_client_copy}/")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${morvane_client_units}")
# The patched client calls the project's reader (processor/ClientPrivateState.h).
target_include_directories(juce_audio_plugin_client_VST3 INTERFACE "${PROJECT_SOURCE_DIR}")

message(STATUS "Morvane: JUCE ${JUCE_VERSION}'s VST3 client patched in ${morvane_client_copy}")
