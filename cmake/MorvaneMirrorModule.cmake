# morvane_mirror_patched_module(<modules dir> <mirror dir> <module> <version> <patch>...)
#
# Mirrors <modules dir>/<module> into <mirror dir>/<module>: the files the patches change
# are copied and patched, every other file is a link to the original, so a header reached
# both through the mirror and through the original include path stays one file for
# #pragma once. Paths in the patches start with "<module>/". Plain file operations only,
# so tests can run it in script mode (cmake -P) on a module of their own.
#
# The mirror is made again only when the version, a patch, the original of a patched file,
# the module's list of files or this file changed: an update of the original that keeps
# its version number still remakes it (also one that only adds or removes a file, which
# would leave the mirror without the new file or with a dangling link), and a plain
# reconfigure leaves it (and so the build) alone.

set(morvane_mirror_module_file "${CMAKE_CURRENT_LIST_FILE}")

function(morvane_mirror_patched_module modules_dir mirror_dir module version)
    set(patches ${ARGN})
    set(source "${modules_dir}/${module}")
    set(copy "${mirror_dir}/${module}")
    set(stamp "${mirror_dir}/${module}.stamp")

    find_program(MORVANE_PATCH_PROGRAM patch)
    if(NOT MORVANE_PATCH_PROGRAM)
        message(FATAL_ERROR "Morvane needs the 'patch' program to mend JUCE (Debian package: patch)")
    endif()

    set(patched_files "")
    foreach(patch IN LISTS patches)
        file(STRINGS "${patch}" files REGEX "^\\+\\+\\+ b/")
        list(TRANSFORM files REPLACE "^\\+\\+\\+ b/${module}/([^\t\r]+).*$" "\\1")
        list(APPEND patched_files ${files})
    endforeach()
    list(REMOVE_DUPLICATES patched_files)

    # Outside script mode the build itself checks the list, so a file added to or removed
    # from the installed module configures again before anything compiles.
    set(glob_options LIST_DIRECTORIES FALSE)
    if(NOT CMAKE_SCRIPT_MODE_FILE)
        list(APPEND glob_options CONFIGURE_DEPENDS)
    endif()
    file(GLOB_RECURSE module_files ${glob_options} RELATIVE "${source}" "${source}/*")
    list(SORT module_files)

    set(stamp_text "${version} ${source}")
    foreach(input IN LISTS patches morvane_mirror_module_file)
        file(SHA256 "${input}" hash)
        string(APPEND stamp_text "\n${input} ${hash}")
    endforeach()
    foreach(file IN LISTS patched_files)
        if(NOT EXISTS "${source}/${file}")
            message(FATAL_ERROR "A patch for ${module} changes ${file}, which ${source} does not have")
        endif()
        file(SHA256 "${source}/${file}" hash)
        string(APPEND stamp_text "\n${source}/${file} ${hash}")
    endforeach()
    foreach(file IN LISTS module_files)
        string(APPEND stamp_text "\nfile ${file}")
    endforeach()

    if(NOT CMAKE_SCRIPT_MODE_FILE)
        list(TRANSFORM patched_files PREPEND "${source}/" OUTPUT_VARIABLE originals)
        set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches} ${originals})
    endif()

    set(previous_stamp "")
    if(EXISTS "${stamp}" AND EXISTS "${copy}")
        file(READ "${stamp}" previous_stamp)
    endif()

    if(previous_stamp STREQUAL stamp_text)
        return()
    endif()

    file(REMOVE_RECURSE "${copy}" "${stamp}")
    foreach(file IN LISTS module_files)
        get_filename_component(directory "${copy}/${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${directory}")
        if(file IN_LIST patched_files)
            file(COPY_FILE "${source}/${file}" "${copy}/${file}")
        else()
            file(CREATE_LINK "${source}/${file}" "${copy}/${file}" SYMBOLIC)
        endif()
    endforeach()

    foreach(patch IN LISTS patches)
        # -F0: every line of context must match, so a differently patched original is refused.
        execute_process(
            COMMAND "${MORVANE_PATCH_PROGRAM}" -p1 -F0 --batch --forward --no-backup-if-mismatch
                    --reject-file=- -d "${mirror_dir}" -i "${patch}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            file(REMOVE_RECURSE "${copy}")
            message(FATAL_ERROR "The patch ${patch} does not apply to ${source} (${version}):\n${output}")
        endif()
    endforeach()

    file(WRITE "${stamp}" "${stamp_text}")
endfunction()
