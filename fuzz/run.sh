#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer),
# replays every input that once broke a target, then fuzzes each target for a bounded time from a
# copy of its checked-in corpus, printing how many inputs each ran. Fails on any crash, leak, hang
# or broken contract; the failing inputs are left in build-fuzz/artifacts/.
# Usage: fuzz/run.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=(fuzz_raster fuzz_device fuzz_window)

scripts/install-packages build test fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCONEVIEW_FUZZ=ON -DCONEVIEW_BENCHMARKS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

export UBSAN_OPTIONS=print_stacktrace=1
artifacts=build-fuzz/artifacts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"
failed=()

# Shows the end of a failed run's output: the sanitizer's or the contract's report.
report() {
    echo "FAILED: $1" >&2
    { grep -vE '^#[0-9]+|^INFO:' "$2" || true; } | tail -40 >&2
    failed+=("$1")
}

shopt -s nullglob
for target in "${targets[@]}"; do
    inputs=(fuzz/regressions/"$target"/*)
    [[ ${#inputs[@]} -eq 0 ]] && continue
    log="$work/$target-regressions.log"
    if build-fuzz/fuzz/"$target" "${inputs[@]}" >"$log" 2>&1; then
        echo "$target: ${#inputs[@]} regression inputs replayed"
    else
        report "$target regression inputs" "$log"
    fi
done

echo "fuzzing each target for up to $seconds s"
for target in "${targets[@]}"; do
    corpus="$work/$target"
    mkdir -p "$corpus"
    cp fuzz/corpus/"$target"/* "$corpus"/
    log="$work/$target.log"
    if ! build-fuzz/fuzz/"$target" "$corpus" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target-" >"$log" 2>&1; then
        report "$target" "$log"
    fi
    executions=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
    echo "$target: ${executions:-0} executions"
done

if [[ ${#failed[@]} -gt 0 ]]; then
    echo "fuzzing failed: ${failed[*]}" >&2
    exit 1
fi
