#!/usr/bin/env bash
# Runs every benchmark of a built tree and prints one summary table.
#
#   tools/run-benchmarks.sh [build folder] [extra Google Benchmark flags...]
#
# Each benchmark is repeated (MORVANE_BENCH_REPETITIONS, default 5) with the repetitions
# of one executable interleaved at random, so a burst of load on a shared machine spreads
# over all of them instead of spoiling one; the table shows medians of CPU time and their
# coefficient of variation. Notes pair rows up: Chain/x against Parts/x (chain / sum of
# its parts) and FFTW/x against x (how many times faster FFTW makes it).
#
# MORVANE_BENCH_BEFORE_BUNDLE=<path to another build's Morvane.vst3> makes the Bundle/...
# rows of block_length_bench run that bundle block by block beside this build's, and
# note both fractions of real time.
set -euo pipefail
build="${1:-build/release}"
shift || true

repetitions="${MORVANE_BENCH_REPETITIONS:-5}"
min_time="${MORVANE_BENCH_MIN_TIME:-0.2}"

shopt -s nullglob
benches=("$build"/bench/*_bench)
if [ ${#benches[@]} -eq 0 ]; then
    echo "No benchmarks built in $build/bench" >&2
    exit 1
fi

results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

for bench in "${benches[@]}"; do
    name="$(basename "$bench")"
    echo "running $name (load average $(cut -d' ' -f1-3 /proc/loadavg))" >&2
    if ! "$bench" --benchmark_format=json \
            --benchmark_repetitions="$repetitions" \
            --benchmark_enable_random_interleaving=true \
            --benchmark_report_aggregates_only=true \
            --benchmark_min_time="$min_time" \
            "$@" >"$results/$name.json" 2>"$results/$name.log"; then
        echo "$name failed:" >&2
        cat "$results/$name.log" >&2
        : >"$results/$name.failed"
    fi
done

/usr/bin/python3 - "$results" "${benches[@]}" <<'EOF'
import json, os, platform, subprocess, sys, time

results, benches = sys.argv[1], [os.path.basename(b) for b in sys.argv[2:]]

def cpu_model():
    try:
        for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
            if line.startswith("Model name:"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"

print(f"date {time.strftime('%Y-%m-%d %H:%M %Z')}, {cpu_model()}, {os.cpu_count()} logical CPUs")

rows, order, failed = {}, [], []
for bench in benches:
    path = os.path.join(results, bench + ".json")
    if os.path.exists(os.path.join(results, bench + ".failed")) or not os.path.getsize(path):
        failed.append(bench)
        continue
    with open(path) as f:
        data = json.load(f)
    load = data["context"].get("load_avg", [])
    print(f"{bench}: load average {' '.join(f'{x:.1f}' for x in load)} at start")
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"])
        kind = b.get("aggregate_name", "median" if b.get("run_type") == "iteration" else None)
        if kind not in ("median", "cv"):
            continue
        if name not in rows:
            rows[name] = {}
            # Registration order: the interleaved repetitions come out shuffled.
            order.append((benches.index(bench), b.get("family_index", 0),
                          b.get("per_family_instance_index", 0), name))
        rows[name][kind] = b

scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}

def micros(name):
    b = rows.get(name, {}).get("median")
    return None if b is None else b["cpu_time"] * scale[b["time_unit"]]

def note(name):
    median = rows[name]["median"]
    if "before_rt" in median:
        return f"before {median['before_rt']:.4f}, after = {median['ratio']:.2f} x before"
    if "ratio" in median:
        return f"chain = {median['ratio']:.3f} x parts"
    stem = name[5:] if name.startswith("FFTW/") else name
    if stem != name and micros(stem):
        return f"FFTW {micros(stem) / micros(name):.2f}x faster"
    return ""

print()
print(f"{'benchmark':<42} {'median CPU':>12} {'cv':>6} {'rt / rate':>12}  note")
for *_, name in sorted(order):
    median, cv = rows[name].get("median"), rows[name].get("cv")
    time_text = f"{median['cpu_time']:.1f} {median['time_unit']}"
    cv_text = f"{100 * cv['cpu_time']:.0f}%" if cv else ""
    rt = median.get("rt_fraction", median.get("after_rt"))
    rate = median.get("items_per_second")
    rt_text = f"{rt:.4f}" if rt is not None else f"{rate:.3g}/s" if rate else ""
    print(f"{name:<42} {time_text:>12} {cv_text:>6} {rt_text:>12}  {note(name)}".rstrip())

for bench in failed:
    print(f"{bench}: FAILED (see its output above)")
sys.exit(1 if failed else 0)
EOF
