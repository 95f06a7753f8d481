#!/usr/bin/env bash
# Installs what Morvane needs, builds it in Release and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${MORVANE_SKIP_INSTALL:-0}" != "1" ]; then
    tools/install-deps.sh
fi

export CCACHE_BASEDIR="$PWD"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"$(nproc)"

tools/run-benchmarks.sh build/release
