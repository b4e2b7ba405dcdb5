#!/usr/bin/env bash
# Prints the road of one paced X11 frame through the code: the files of the presentation and window
# layers that run on every frame, and the calls between the two layers (bench/frame_road.py). The
# viewer runs for a few seconds under callgrind on a private Xvfb, built unoptimised in its own
# folder so that no call is inlined away; the figures are of the code's shape, not its speed.
# Usage: bench/frame_road.sh [seconds, default 20]; ROAD_BUILD_DIR picks the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ROAD_BUILD_DIR:-build-road}
scripts/install-packages build test bench
[[ -f "$build/CMakeCache.txt" ]] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$(nproc)" --target coneview >/dev/null

work=$(mktemp -d)
xvfb_pid=
viewer_pid=
finish() {
    [[ -n "$viewer_pid" ]] && kill "$viewer_pid" 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r display <"$work/display"
DISPLAY=":$display" CONEVIEW_WINDOW_SYSTEM=x11 valgrind --tool=callgrind \
    --callgrind-out-file="$work/callgrind.out" "$build/app/coneview" >"$work/viewer.log" 2>&1 &
viewer_pid=$!
sleep "${1:-20}"
kill -TERM "$viewer_pid"
wait "$viewer_pid" || { cat "$work/viewer.log" >&2; exit 1; }
viewer_pid=
python3 bench/frame_road.py "$work/callgrind.out"
