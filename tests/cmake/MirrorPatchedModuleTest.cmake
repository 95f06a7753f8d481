# The mirror of a patched module, on a small module of the test's own (cmake -P):
#   cmake -DWORK_DIR=<empty folder> -P MirrorPatchedModuleTest.cmake
# It is made with the patch applied and links to the files the patch leaves alone; a
# plain re-run leaves it alone; a changed original, and a file added to or removed from
# the module, remake it although the version is the same; a patch that no longer applies
# stops the run.

cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/MorvaneMirrorModule.cmake")

set(modules "${WORK_DIR}/modules")
set(mirror "${WORK_DIR}/mirror")
set(copy "${mirror}/fake_module")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${modules}/fake_module/sub")

function(expect_file path expected)
    file(READ "${path}" actual)
    if(NOT actual STREQUAL expected)
        message(FATAL_ERROR "${path} holds:\n${actual}\nexpected:\n${expected}")
    endif()
endfunction()

file(WRITE "${modules}/fake_module/sub/code.cpp" "one\ntwo\nthree\nfour\nfive\nsix\nseven\n")
file(WRITE "${modules}/fake_module/header.h" "untouched\n")
file(WRITE "${WORK_DIR}/fix.patch" [=[
--- a/fake_module/sub/code.cpp
+++ b/fake_module/sub/code.cpp
@@ -2,3 +2,3 @@
 two
-three
+three, mended
 four
]=])

morvane_mirror_patched_module("${modules}" "${mirror}" fake_module 1.0 "${WORK_DIR}/fix.patch")
expect_file("${copy}/sub/code.cpp" "one\ntwo\nthree, mended\nfour\nfive\nsix\nseven\n")
if(NOT IS_SYMLINK "${copy}/header.h")
    message(FATAL_ERROR "an unpatched file is not a link to the original")
endif()
if(IS_SYMLINK "${copy}/sub/code.cpp")
    message(FATAL_ERROR "the patched file is a link, so the patch changed the original")
endif()

# Marks the mirror, mirrors again, and checks whether that remade it (the mark gone).
function(mirror_again expect_remade what)
    file(WRITE "${copy}/marker" "")
    morvane_mirror_patched_module("${modules}" "${mirror}" fake_module 1.0 "${WORK_DIR}/fix.patch")
    if(expect_remade AND EXISTS "${copy}/marker")
        message(FATAL_ERROR "${what} did not remake the mirror")
    elseif(NOT expect_remade AND NOT EXISTS "${copy}/marker")
        message(FATAL_ERROR "${what} remade the mirror")
    endif()
endfunction()

mirror_again(FALSE "a re-run with nothing changed")

# The original changes, the version does not: the mirror follows.
file(WRITE "${modules}/fake_module/sub/code.cpp" "one\ntwo\nthree\nfour\nfive\nsix\nseven, updated\n")
mirror_again(TRUE "a changed original")
expect_file("${copy}/sub/code.cpp" "one\ntwo\nthree, mended\nfour\nfive\nsix\nseven, updated\n")

# A file added to the module, which unpatched files may include, joins the mirror; a
# removed one leaves it, rather than staying behind as a dangling link.
file(WRITE "${modules}/fake_module/sub/added.h" "new\n")
mirror_again(TRUE "a file added to the module")
expect_file("${copy}/sub/added.h" "new\n")

file(REMOVE "${modules}/fake_module/header.h")
mirror_again(TRUE "a file removed from the module")
if(EXISTS "${copy}/header.h" OR IS_SYMLINK "${copy}/header.h")
    message(FATAL_ERROR "a file removed from the module stayed in the mirror")
endif()

# An original the patch no longer fits stops the configuration.
file(WRITE "${modules}/fake_module/sub/code.cpp" "one\ntwo\nTHREE\nfour\n")
file(WRITE "${WORK_DIR}/refused.cmake" "
cmake_minimum_required(VERSION 3.22)
include(\"${CMAKE_CURRENT_LIST_DIR}/../../cmake/MorvaneMirrorModule.cmake\")
morvane_mirror_patched_module(\"${modules}\" \"${mirror}\" fake_module 1.0 \"${WORK_DIR}/fix.patch\")
")
execute_process(COMMAND "${CMAKE_COMMAND}" -P "${WORK_DIR}/refused.cmake"
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
if(result EQUAL 0)
    message(FATAL_ERROR "a patch that does not apply was accepted")
endif()
if(EXISTS "${copy}")
    message(FATAL_ERROR "a mirror was left behind by a patch that does not apply")
endif()
message(STATUS "mirror of a patched module: all checks passed")
