#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer),
# replays every input that once broke a target, then fuzzes each target from a copy of its
# checked-in corpus, printing how many inputs each ran and the coverage it reached (edges as cov,
# features as ft). Fails on any crash, leak, hang or broken contract; the failing inputs are left
# in build-fuzz/artifacts/, and once fixed each belongs in fuzz/regressions/<target>/. Each run's
# log stays in build-fuzz/logs/.
# Usage: fuzz/run.sh [seconds per target, default 60]
#            CI's bounded run.
#        fuzz/run.sh --campaign [executions per target, default 1000000, or seconds as 3600s]
#                    [target ...]
#            A long campaign of every target or of those named, one at a time on one core.
#            Afterwards each target's corpus, with what the campaign added to it, is minimised into
#            fuzz/corpus/<target>/, to be committed, so that later runs start where this one ended.
set -euo pipefail
cd "$(dirname "$0")/.."
campaign=false
targets=(fuzz_raster fuzz_device fuzz_window fuzz_xcursor fuzz_theme_index fuzz_title_font)
if [[ "${1:-}" == --campaign ]]; then
    campaign=true
    case "${2:-1000000}" in
    *s) budget=(-max_total_time="${2%s}") ;;
    *) budget=(-runs="${2:-1000000}") ;;
    esac
    if [[ $# -gt 2 ]]; then
        targets=("${@:3}")
    fi
else
    budget=(-max_total_time="${1:-60}")
fi

scripts/install-packages build test fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCONEVIEW_FUZZ=ON -DCONEVIEW_WERROR=ON -DCONEVIEW_BENCHMARKS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

export UBSAN_OPTIONS=print_stacktrace=1
artifacts=build-fuzz/artifacts
logs=build-fuzz/logs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts" "$logs"
failed=()

# Shows the end of a failed run's output: the sanitizer's or the contract's report.
report() {
    echo "FAILED: $1" >&2
    { grep -vE '^#[0-9]+|^INFO:' "$2" || true; } | tail -40 >&2
    failed+=("$1")
}

# Replaces a target's checked-in corpus by the smallest set of the campaign's inputs (which began
# as a copy of it) that reaches every edge they reach. Hit counts are left out of the choice: they
# would keep several times as many inputs in the repository, and a run finds them again quickly.
minimise() {
    local target=$1 grown=$2 merged="$work/$1-merged"
    mkdir -p "$merged"
    build-fuzz/fuzz/"$target" -merge=1 -use_counters=0 "$merged" "$grown" \
        >"$logs/$target-merge.log" 2>&1
    rm -f fuzz/corpus/"$target"/*
    cp "$merged"/* fuzz/corpus/"$target"/
    echo "$target: corpus minimised to $(ls "$merged" | wc -l) inputs," \
        "$(du -cb "$merged"/* | tail -1 | cut -f1) bytes"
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

echo "fuzzing each target for ${budget[*]}"
for target in "${targets[@]}"; do
    corpus="$work/$target"
    mkdir -p "$corpus"
    cp fuzz/corpus/"$target"/* "$corpus"/
    log="$logs/$target.log"
    if ! build-fuzz/fuzz/"$target" "$corpus" "${budget[@]}" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target-" >"$log" 2>&1; then
        report "$target" "$log"
    fi
    executions=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
    coverage=$(grep -aoE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
    echo "$target: ${executions:-0} executions, ${coverage:-no coverage reported}"
    if $campaign; then
        minimise "$target" "$corpus"
    fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
    echo "fuzzing failed: ${failed[*]}" >&2
    exit 1
fi
