#!/usr/bin/env bash
# Builds the libFuzzer targets (clang-14, AddressSanitizer + UndefinedBehaviorSanitizer,
# coverage on every target, JUCE included) in build/fuzz and runs each for a bounded time.
# Any crash, sanitizer report, leak or failed check fails the script.
#
#   tools/fuzz.sh                    every target, 60 s each
#   MORVANE_FUZZ_SECONDS=600 tools/fuzz.sh fuzz_state_restore
#   tools/fuzz.sh --build-only
#
# Seeds come from fuzz/corpus/<target>/ (committed; regenerate with
# fuzz/make_seed_corpora.py); what a run discovers goes to build/fuzz/corpus/<target>/
# and crashing inputs to build/fuzz/crashes/<target>/. Reproduce one with
#   build/fuzz/fuzz/<target> <crash file>
#
# fuzz/known-faults/ holds inputs that once broke fuzz_vst3_state (damaged blobs that JUCE
# 7.0.5's VST3 client read outside their bytes or trusted, before its restore was patched
# in the build; cmake/patches/). They seed every run of that target, so each run replays
# them under ASan and UBSan; the host tests restore them through the built bundle too.
#
# Runs start from a fixed seed (MORVANE_FUZZ_SEED, 1 by default) so that CI explores the
# same way each time; set MORVANE_FUZZ_SEED=0 for a fresh random seed per run.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

seconds="${MORVANE_FUZZ_SECONDS:-60}"
seed="${MORVANE_FUZZ_SEED:-1}"
build="build/fuzz"
jobs="${MORVANE_FUZZ_JOBS:-$(nproc)}"
all_targets=(fuzz_drive_model_loader fuzz_state_restore fuzz_vst3_state fuzz_preset_menu_load)

build_only=0
targets=()
for arg in "$@"; do
    case "$arg" in
        --build-only) build_only=1 ;;
        *) targets+=("$arg") ;;
    esac
done
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

export CCACHE_BASEDIR="$root"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

start=$(date +%s)

cmake -S . -B "$build" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
    -DMORVANE_SANITIZE=address,undefined \
    -DMORVANE_BUILD_FUZZERS=ON \
    -DMORVANE_BUILD_PLUGIN=ON \
    -DMORVANE_BUILD_TESTS=OFF \
    -DMORVANE_BUILD_BENCH=OFF >/dev/null

# Only the fuzzers: the plug-in's own module is not linked in this configuration (its
# sanitizer runtime would be missing from a host), but its shared code is.
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

built=$(date +%s)
echo "fuzz.sh: build $((built - start)) s"
[ $build_only -eq 0 ] || exit 0

# The plug-in's message thread opens the X display, as in a host.
run_prefix=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    run_prefix=(xvfb-run -a)
fi

status=0
summary=()
for target in "${targets[@]}"; do
    work="$build/corpus/$target"
    crashes="$build/crashes/$target"
    log="$build/$target.log"
    mkdir -p "$work" "$crashes"

    seeds=("$root/fuzz/corpus/$target")
    # The loader's real input: the embedded weight text.
    [ "$target" != fuzz_drive_model_loader ] || seeds+=("$root/resources/model")
    [ "$target" != fuzz_vst3_state ] || seeds+=("$root/fuzz/known-faults")

    # The processor fuzzers keep their presets in a folder under the temporary folder;
    # one of this run's own, so runs in parallel (other targets, other checkouts) never
    # remove each other's.
    tmp="$root/$build/tmp/$target"
    rm -rf "$tmp"
    mkdir -p "$tmp"

    echo "== $target (${seconds} s)"
    target_status=0
    TMPDIR="$tmp" "${run_prefix[@]}" "$build/fuzz/$target" "$work" "${seeds[@]}" \
        -max_total_time="$seconds" -seed="$seed" -timeout=30 -rss_limit_mb=4096 -max_len=65536 \
        -artifact_prefix="$crashes/" -print_final_stats=1 >"$log" 2>&1 || target_status=$?

    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    if [ $target_status -ne 0 ]; then
        status=1
        summary+=("$(printf '%-26s FAILED (exit %d), see %s' "$target" "$target_status" "$log")")
        grep -E "ERROR|SUMMARY|failed|Test unit written" "$log" | head -20 || true
    else
        summary+=("$(printf '%-26s ok   %10s executions  %8s/s' "$target" "${execs:-?}" "${rate:-?}")")
    fi

    rm -rf "$tmp"
done

end=$(date +%s)
echo
printf '%s\n' "${summary[@]}"
echo "fuzz.sh: build $((built - start)) s, fuzzing $((end - built)) s, total $((end - start)) s"
exit $status
