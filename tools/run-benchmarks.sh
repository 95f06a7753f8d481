#!/usr/bin/env bash
# Runs every benchmark of a built tree and prints one summary table.
set -euo pipefail
build="${1:-build/release}"

shopt -s nullglob
benches=("$build"/bench/*_bench)
if [ ${#benches[@]} -eq 0 ]; then
    echo "No benchmarks built in $build/bench" >&2
    exit 1
fi

printf '%-60s %14s %14s\n' "benchmark" "time" "per item"
for bench in "${benches[@]}"; do
    "$bench" --benchmark_format=csv 2>/dev/null | awk -F, '
        NR > 1 && $1 != "" {
            name = $1; gsub(/"/, "", name)
            ips = ($7 == "" ? "" : sprintf("%.3g/s", $7))
            printf "%-60s %11.1f %s %14s\n", name, $4, $5, ips
        }'
done
