#!/usr/bin/env bash
# Builds the test suite with sanitizers and runs it; any sanitizer report fails the run.
#
#   tools/sanitize.sh            AddressSanitizer + UndefinedBehaviorSanitizer, every test (build/asan)
#   tools/sanitize.sh thread     ThreadSanitizer, the cross-thread hostile-host cases (build/tsan)
#
# Extra arguments go to ctest (e.g. -R StateRestore). Only the tests are built: the
# plug-in and the benchmarks stay off, so cases that need the bundle are not built.
# CC/CXX pick the compiler (default gcc); MORVANE_SANITIZE_JOBS the parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

mode="address"
if [ $# -gt 0 ] && [[ "$1" != -* ]]; then
    mode="$1"
    shift
fi

case "$mode" in
    address)
        build="build/asan"
        sanitize="address,undefined"
        targets=()
        ctest_filter=()
        ;;
    thread)
        build="build/tsan"
        sanitize="thread"
        targets=(--target hostile_tests)
        ctest_filter=(-R HostileThreads)
        ;;
    *)
        echo "usage: $0 [address|thread] [ctest arguments...]" >&2
        exit 2
        ;;
esac

jobs="${MORVANE_SANITIZE_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="$root"
export CC="${CC:-gcc}" CXX="${CXX:-g++}"

# halt_on_error: the first report ends the process with a failure. Leak checking stays
# on, with the few leaks of system libraries suppressed in tools/lsan.supp.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/tsan.supp"

start=$(date +%s)

cmake -S . -B "$build" \
    -DCMAKE_BUILD_TYPE=Release \
    -DMORVANE_SANITIZE="$sanitize" \
    -DMORVANE_BUILD_PLUGIN=OFF \
    -DMORVANE_BUILD_BENCH=OFF \
    -DMORVANE_BUILD_TESTS=ON
cmake --build "$build" -j"$jobs" "${targets[@]}"

echo "sanitize.sh ($mode): build $(($(date +%s) - start)) s"

# CTest's summary is the last thing printed: CI ends with it.
cd "$build"
exec ctest --output-on-failure --timeout 900 -j"$jobs" "${ctest_filter[@]}" "$@"
