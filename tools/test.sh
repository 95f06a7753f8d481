#!/usr/bin/env bash
# Builds Morvane in Release with warnings as errors and runs the whole test suite, then
# builds the tests again with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# them there (MORVANE_SKIP_SANITIZE=1 skips that second run).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${MORVANE_SKIP_INSTALL:-0}" != "1" ]; then
    tools/install-deps.sh
fi

jobs=$(nproc)
export CCACHE_BASEDIR="$PWD"

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DMORVANE_WERROR=ON
cmake --build build/release -j"$jobs"

(cd build/release && ctest --output-on-failure -j"$jobs")

if [ "${MORVANE_SKIP_SANITIZE:-0}" != "1" ]; then
    tools/sanitize.sh address
fi
