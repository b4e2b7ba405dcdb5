#!/usr/bin/env bash
# Prints the viewer's figures with its display across a slow link (bench/link_figures.cpp): over
# X11 to an Xvfb without MIT-SHM and to one with it, and through waypipe to weston (with waypipe's
# own compression and with zstd), per link (a TCP display with no limit; 100 Mbit/s 10 ms;
# 20 Mbit/s 40 ms; 5 Mbit/s 40 ms; a stalled link; for waypipe also 20 Mbit/s 10 ms and
# 100 Mbit/s 0 ms). Each window system runs in a network namespace of its own (as root:
# `unshare -n`, then the loopback interface up); the viewer binaries given (e.g. a build from
# before a change and one from after it) are measured in the same run, all window systems of all
# of them at once.
# Usage: bench/link_figures.sh [long|short] [viewer binary...]; long (the default) measures key to
# screen after 5 s and after 60 s, short after 5 s and 20 s. Without a binary it measures this
# build's viewer; BUILD_DIR picks the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
length=${1:-long}
shift || true
scripts/install-packages build test bench
[[ -f "$build/CMakeCache.txt" ]] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target coneview link_figures >/dev/null
viewers=("$@")
[[ ${#viewers[@]} -gt 0 ]] || viewers=("$build/app/coneview")
output=$(mktemp -d)
trap 'rm -rf "$output"' EXIT
for i in "${!viewers[@]}"; do
    for place in x11 x11-shm waypipe waypipe-zstd; do
        unshare -n sh -c 'ip link set lo up && exec "$@"' sh \
            "$build/bench/link_figures" "${viewers[$i]}" "$place" "$length" >"$output/$i-$place" 2>&1 &
    done
done
wait
for i in "${!viewers[@]}"; do
    echo "== ${viewers[$i]}"
    cat "$output/$i-x11" "$output/$i-x11-shm" "$output/$i-waypipe" "$output/$i-waypipe-zstd"
done
