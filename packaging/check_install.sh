#!/usr/bin/env bash
# Checks what a user of the build gets, in a scratch folder that is removed afterwards.
#   install BUILD SOURCE          installs into a staging root (prefix /usr), validates the menu
#                                 entry, renders the man page (which must name every CONEVIEW_
#                                 setting the sources read), and runs the installed viewer for a
#                                 second on a private X server: its window class must be the menu
#                                 entry's StartupWMClass, it must leave with 0 and print nothing.
#   package BUILD SOURCE VERSION  makes the .deb with cpack and inspects it with dpkg-deb: the
#                                 installed files and a Depends line that names SDL2.
set -euo pipefail
mode=$1 build=$2 source=$3
scratch=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The files an installation holds, below the prefix.
installed_files=(
    bin/coneview
    share/applications/coneview.desktop
    share/icons/hicolor/256x256/apps/coneview.png
    share/man/man1/coneview.1
    share/doc/coneview/README.md
    share/doc/coneview/LICENSE
)

# Reads a key of the menu entry.
desktop_key() {
    sed -n "s/^$1=//p" "$2"
}

# Starts Xvfb on a free display number and points DISPLAY at it.
start_x_server() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        [[ -s "$scratch/display" ]] && break
        sleep 0.1
    done
    [[ -s "$scratch/display" ]] || fail "Xvfb reported no display number"
    export DISPLAY=:$(cat "$scratch/display")
}

# Prints the id of the window with the viewer's title once it exists.
wait_for_window() {
    for _ in $(seq 100); do
        xdotool search --name '^Our Direct3D Program$' 2>/dev/null && return
        sleep 0.1
    done
    fail "the installed viewer showed no window"
}

check_install() {
    local root=$scratch/root usr=$scratch/root/usr
    DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
    for file in "${installed_files[@]}"; do
        [[ -f $usr/$file ]] || fail "not installed: $file"
    done
    [[ -x $usr/bin/coneview ]] || fail "bin/coneview is not executable"

    local entry=$usr/share/applications/coneview.desktop
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects the menu entry"
    [[ $(desktop_key Exec "$entry") == coneview && $(desktop_key Icon "$entry") == coneview ]] ||
        fail "the menu entry does not start coneview with its icon"
    file "$usr/share/icons/hicolor/256x256/apps/coneview.png" | grep -q 'PNG image data, 256 x 256, 8-bit/color RGBA' ||
        fail "the icon is not a 256x256 RGBA PNG"

    local page=$usr/share/man/man1/coneview.1
    MANWIDTH=80 man --warnings -l "$page" >"$scratch/man.txt" 2>"$scratch/man.err"
    [[ ! -s $scratch/man.err ]] || fail "the man page renders with warnings: $(cat "$scratch/man.err")"
    grep -q '^EXIT STATUS' "$scratch/man.txt" || fail "the man page renders without EXIT STATUS"
    for setting in $(grep -rhoE '"CONEVIEW_[A-Z_]+"' "$source/platform" | tr -d '"' | sort -u); do
        grep -q "^\\.B.* $setting" "$page" || fail "the man page does not describe $setting"
    done

    start_x_server
    local window
    SDL_VIDEODRIVER=x11 "$usr/bin/coneview" >"$scratch/viewer.out" 2>"$scratch/viewer.err" &
    local viewer=$!
    pids+=("$viewer")
    window=$(wait_for_window)
    sleep 1
    kill -0 "$viewer" 2>/dev/null || fail "the installed viewer did not keep running"
    local class
    class=$(desktop_key StartupWMClass "$entry")
    xprop -id "$window" WM_CLASS | grep -qF "= \"$class\", \"$class\"" ||
        fail "window class $(xprop -id "$window" WM_CLASS) differs from StartupWMClass=$class"
    kill -TERM "$viewer"
    local status=0
    wait "$viewer" || status=$?
    [[ $status -eq 0 ]] || fail "the installed viewer exited with $status"
    [[ ! -s $scratch/viewer.err && ! -s $scratch/viewer.out ]] ||
        fail "the installed viewer printed: $(cat "$scratch/viewer.out" "$scratch/viewer.err")"
}

check_package() {
    local version=$4
    (cd "$build" && cpack -G DEB -B "$scratch" >/dev/null)
    local deb=$scratch/coneview_${version}_amd64.deb
    [[ -f $deb ]] || fail "cpack made no $(basename "$deb")"
    dpkg-deb --info "$deb" >"$scratch/info"
    grep -qx ' Package: coneview' "$scratch/info" || fail "the package is not named coneview"
    grep -qx " Version: $version" "$scratch/info" || fail "the package's version is not $version"
    grep -q '^ Depends: .*libsdl2-2\.0-0' "$scratch/info" || fail "Depends names no SDL2: $(cat "$scratch/info")"
    dpkg-deb --contents "$deb" | awk '{print $6}' >"$scratch/contents"
    for file in "${installed_files[@]}"; do
        grep -qx "./usr/$file" "$scratch/contents" || fail "the package lacks /usr/$file"
    done
}

case $mode in
install) check_install ;;
package) check_package "$@" ;;
*) fail "unknown mode '$mode'" ;;
esac
