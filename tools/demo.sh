#!/usr/bin/env bash
# Installs what Morvane needs, builds it in Release, installs the plug-in into ~/.vst3
# and runs the demo: the installed bundle, hosted as a DAW hosts it, renders a
# plucked-string phrase through a few settings into WAV files.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${MORVANE_SKIP_INSTALL:-0}" != "1" ]; then
    tools/install-deps.sh
fi

export CCACHE_BASEDIR="$PWD"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"$(nproc)"

bundle="build/release/Morvane_artefacts/Release/VST3/Morvane.vst3"
if [ ! -d "$bundle" ]; then
    echo "The build produced no $bundle" >&2
    exit 1
fi

# The user's VST3 folder on Linux; an older copy is replaced, never merged.
installed="$HOME/.vst3/Morvane.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$installed"
cp -R "$bundle" "$installed"
echo "Installed $installed"

outdir="${MORVANE_DEMO_OUT:-out/demo}"
build/release/tools/host/morvane_demo "$installed" "$outdir"
echo "Demo files: $(cd "$outdir" && pwd)"
