# Sanitizer builds: MORVANE_SANITIZE=address,undefined or MORVANE_SANITIZE=thread adds
# the flags to every target configured after this file, JUCE's modules included, so a
# report inside the framework still has the instrumented caller on its stack.
#
# Every report is fatal (-fno-sanitize-recover=all): a sanitizer run that prints a
# report and carries on would pass CI. The run scripts also set halt_on_error=1.

set(MORVANE_SANITIZE "" CACHE STRING
    "Sanitizers for every target: address,undefined (or a subset) or thread; empty for none")

if(NOT MORVANE_SANITIZE)
    return()
endif()

string(REPLACE "," ";" morvane_sanitizers "${MORVANE_SANITIZE}")

foreach(sanitizer IN LISTS morvane_sanitizers)
    if(NOT sanitizer MATCHES "^(address|undefined|thread)$")
        message(FATAL_ERROR "MORVANE_SANITIZE: unknown sanitizer '${sanitizer}' (address, undefined, thread)")
    endif()
endforeach()

if("thread" IN_LIST morvane_sanitizers AND "address" IN_LIST morvane_sanitizers)
    message(FATAL_ERROR "MORVANE_SANITIZE: thread cannot be combined with address")
endif()

set(morvane_sanitize_flags "-fsanitize=${MORVANE_SANITIZE}")

if("undefined" IN_LIST morvane_sanitizers)
    # Converting an out-of-range float to an integer is undefined behaviour, and gcc
    # leaves it out of -fsanitize=undefined. Float division by zero is left out on
    # purpose: it is defined for IEEE floats, and the drive model relies on it for a
    # step that an empty block computes and never uses.
    list(APPEND morvane_sanitize_flags -fsanitize=float-cast-overflow)
endif()

add_compile_options(${morvane_sanitize_flags}
    -fno-sanitize-recover=all
    -fno-omit-frame-pointer
    # Line tables only: symbolised reports without the link time of full debug info.
    -g1)
add_link_options(${morvane_sanitize_flags})

message(STATUS "Morvane: sanitizers ${MORVANE_SANITIZE} on every target")
