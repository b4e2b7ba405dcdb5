#!/usr/bin/env bash
# Prints the viewer's figures side by side with a like cone in legacy OpenGL (bench/gl_cone.cpp)
# and the floor of a paced X client (bench/floor_client.cpp), in interleaved rounds, medians:
# CPU per frame of each client and of its display server on X11 and weston, paced and unpaced,
# the viewer fullscreen on a 3840x2160 screen against 800x600, at desktop scales 1 and 1.5, peak
# memory, and the frames sent whole on weston and mutter (bench/side_by_side.cpp says how).
# Usage: bench/side_by_side.sh [--seconds N] [--rounds N] [--only TABLE] [[name=]viewer ...]
#        with no viewer named, this build's; "before=old/coneview after=build/app/coneview"
#        measures two in the same rounds. BUILD_DIR picks the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
scripts/install-packages build test bench
[[ -f "$build/CMakeCache.txt" ]] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target coneview side_by_side >/dev/null
exec "$build/bench/side_by_side" "$@"
