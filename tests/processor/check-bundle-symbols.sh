#!/bin/sh
# Fails when the given shared object has a symbol that neither it nor the libraries it
# names define (ldd -r reports those as "undefined symbol").
set -eu

so="$1"

if [ ! -f "$so" ]; then
    echo "missing: $so (build the Morvane_VST3 target first)" >&2
    exit 1
fi

report=$(ldd -r "$so" 2>&1) || { echo "$report" >&2; exit 1; }

if echo "$report" | grep -q "undefined symbol\|not found"; then
    echo "$report" | grep "undefined symbol\|not found" >&2
    exit 1
fi

echo "all symbols of $(basename "$so") resolve"
