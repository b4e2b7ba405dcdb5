#!/usr/bin/env bash
# Prints the real viewer's figures on each window system, in a private X session (Xvfb with
# openbox) and on a Wayland desktop with Xwayland (weston on Xvfb), there through Xwayland and as a
# Wayland client, fullscreen on a 1920x1080 output under weston's kiosk shell, and on sway headless
# with its own title bar (as root, which runs sway as the tests' user), paced and
# unpaced: frames per second, frame intervals, CPU time per frame and
# per second, peak memory and start-up time, with the load. "latency" (and "all", after the rest)
# prints the time from a key to the first frame on screen that shows its effect, on X11 paced and
# immediate and as a client of weston nested in Xvfb, over 40 trials each (bench/key_latency.cpp).
# Usage: bench/viewer_figures.sh [seconds measured, at least 10]
#        [x11|xwayland|wayland|fullscreen|sway|scales|maximised|latency|all]; "scales" measures X11
#        at desktop scales 1, 1.5 and 2 (CONEVIEW_SCALE) on one desktop, "maximised" X11 with the
#        window maximised;
# BUILD_DIR picks the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
systems=${2:-all}
scripts/install-packages build test
[[ -f "$build/CMakeCache.txt" ]] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target coneview viewer_figures key_latency >/dev/null
if [[ "$systems" != latency ]]; then
    "$build/bench/viewer_figures" "$build/app/coneview" "${1:-10}" "$systems"
fi
if [[ "$systems" == latency || "$systems" == all ]]; then
    exec "$build/bench/key_latency" "$build/app/coneview" all
fi
