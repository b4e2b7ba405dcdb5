#!/usr/bin/env bash
# Checks what a user of the build gets, in a scratch folder that is removed afterwards.
#   install BUILD SOURCE          installs into a staging root (prefix /usr), validates the menu
#                                 entry, renders the man page, runs the installed viewer for a
#                                 second on a private X server, and reads the app id it asks for
#                                 on a private Wayland compositor.
#   package BUILD SOURCE VERSION SCREENSHOT
#                                 makes the .deb with cpack and inspects it: dpkg-deb (the files, a
#                                 Depends line that names xcb and no SDL), lintian, the versions of the
#                                 changelog and the software-centre metadata. Then, where it may
#                                 become root without a password and no coneview is installed, it
#                                 installs the .deb with apt-get, runs the viewer by its menu
#                                 entry's Exec line on a private X server (SCREENSHOT, the tool that
#                                 takes the README's picture, must see the cone) and removes it with
#                                 nothing left behind; otherwise it says why not and reports
#                                 skipped (77).
set -euo pipefail
mode=$1 build=$2 source=$3
scratch=$(mktemp -d)
pids=()
as_root=()
system_install=false
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    if $system_install; then
        "${as_root[@]}" apt-get purge -y -qq coneview >/dev/null 2>&1 || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# shellcheck source=packaging/check_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/check_helpers.sh"

# The software-centre metadata, named after its component id.
metainfo_name=org.example.coneview.metainfo.xml

# The files an installation holds, below the prefix.
installed_files=(
    bin/coneview
    share/applications/coneview.desktop
    "share/metainfo/$metainfo_name"
    share/icons/hicolor/256x256/apps/coneview.png
    share/man/man1/coneview.1.gz
    share/doc/coneview/README.md
    share/doc/coneview/copyright
    share/doc/coneview/changelog.gz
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

# Starts weston as a window on the X server, its socket in a private runtime folder.
start_compositor() {
    export XDG_RUNTIME_DIR=$scratch/runtime WAYLAND_DISPLAY=wayland-coneview-check
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    weston --backend=x11-backend.so --use-pixman --socket="$WAYLAND_DISPLAY" \
        >"$scratch/weston.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        [[ -S $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ]] && return
        sleep 0.1
    done
    fail "weston did not start: $(cat "$scratch/weston.log")"
}

# Installs into the staging root and checks that every file is there.
install_files() {
    DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
    for file in "${installed_files[@]}"; do
        [[ -f $usr/$file ]] || fail "not installed: $file"
    done
    [[ -x $usr/bin/coneview ]] || fail "bin/coneview is not executable"
}

# Validates the menu entry and the icon it names, and the software-centre metadata, which must
# launch that entry and provide the binary it starts.
check_menu_entry() {
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects the menu entry"
    [[ $(desktop_key Exec "$entry") == coneview && $(desktop_key Icon "$entry") == coneview ]] ||
        fail "the menu entry does not start coneview with its icon"
    file "$usr/share/icons/hicolor/256x256/apps/coneview.png" |
        grep -q 'PNG image data, 256 x 256, 8-bit/color RGBA' ||
        fail "the icon is not a 256x256 RGBA PNG"
    appstreamcli validate --no-net "$metainfo" >"$scratch/appstream" 2>&1 ||
        fail "appstreamcli rejects the metadata: $(cat "$scratch/appstream")"
    grep -qF "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo" ||
        fail "the metadata does not launch $(basename "$entry")"
    grep -qF "<binary>$(desktop_key Exec "$entry")</binary>" "$metainfo" ||
        fail "the metadata does not provide the binary the menu entry starts"
}

# Renders the man page, which must name every CONEVIEW_ setting that the platform reads.
check_man_page() {
    local page=$usr/share/man/man1/coneview.1.gz
    MANWIDTH=80 man --warnings -l "$page" >"$scratch/man.txt" 2>"$scratch/man.err"
    [[ ! -s $scratch/man.err ]] || fail "the man page renders with warnings: $(cat "$scratch/man.err")"
    grep -q '^EXIT STATUS' "$scratch/man.txt" || fail "the man page renders without EXIT STATUS"
    zcat "$page" >"$scratch/coneview.1"
    for setting in $(grep -rhoE '"CONEVIEW_[A-Z_]+"' "$source/platform" | tr -d '"' | sort -u); do
        grep -q "^\\.B.* $setting" "$scratch/coneview.1" || fail "the man page does not describe $setting"
    done
}

# Runs the installed viewer on X11 for a second: its WM_CLASS must be the entry's StartupWMClass,
# and SIGTERM must end it with exit code 0 and nothing printed.
run_on_x11() {
    CONEVIEW_WINDOW_SYSTEM=x11 "$usr/bin/coneview" >"$scratch/viewer.out" 2>"$scratch/viewer.err" &
    local viewer=$!
    pids+=("$viewer")
    local window class
    window=$(wait_for_window)
    sleep 1
    kill -0 "$viewer" 2>/dev/null || fail "the installed viewer did not keep running"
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

# Starts the installed viewer on Wayland and reads the app id its window asks for (from the
# client's protocol log): desktops match it with the entry's file name.
check_wayland_app_id() {
    start_compositor
    CONEVIEW_WINDOW_SYSTEM=wayland WAYLAND_DEBUG=client "$usr/bin/coneview" >/dev/null 2>"$scratch/wayland.log" &
    local viewer=$!
    pids+=("$viewer")
    local app_id=
    for _ in $(seq 100); do
        app_id=$(grep -om1 'set_app_id("[^"]*")' "$scratch/wayland.log" || true)
        [[ -n $app_id ]] && break
        sleep 0.1
    done
    kill -TERM "$viewer" 2>/dev/null || true
    [[ $app_id == "set_app_id(\"$(basename "$entry" .desktop)\")" ]] ||
        fail "the Wayland app id is ${app_id:-not set}, not the entry's name"
}

check_install() {
    root=$scratch/root usr=$scratch/root/usr
    entry=$usr/share/applications/coneview.desktop
    metainfo=$usr/share/metainfo/$metainfo_name
    install_files
    check_menu_entry
    check_man_page
    start_x_server
    run_on_x11
    check_wayland_app_id
}

# Makes the .deb with cpack and checks its control fields and files.
make_package() {
    (cd "$build" && cpack -G DEB -B "$scratch" >/dev/null)
    deb=$scratch/coneview_${version}_amd64.deb
    [[ -f $deb ]] || fail "cpack made no $(basename "$deb")"
    dpkg-deb --info "$deb" >"$scratch/info"
    grep -qx ' Package: coneview' "$scratch/info" || fail "the package is not named coneview"
    grep -qx " Version: $version" "$scratch/info" || fail "the package's version is not $version"
    grep -q '^ Depends: .*libxcb1' "$scratch/info" || fail "Depends names no xcb: $(cat "$scratch/info")"
    ! grep -q '^ Depends: .*libsdl' "$scratch/info" || fail "Depends names SDL: $(cat "$scratch/info")"
    dpkg-deb --contents "$deb" | awk '{print $6}' >"$scratch/contents"
    for file in "${installed_files[@]}"; do
        grep -qx "./usr/$file" "$scratch/contents" || fail "the package lacks /usr/$file"
    done
}

# Runs Debian's package checker at every level it reports and prints what it says; an error, a
# warning or any hardening tag fails.
check_lintian() {
    lintian --fail-on none -L '>=info' "$deb" >"$scratch/lintian" || fail "lintian did not run"
    cat "$scratch/lintian"
    ! grep -qE '^[EW]: |hardening-' "$scratch/lintian" || fail "lintian reports an error, warning or hardening tag"
}

# The newest entries of the changelog and of the software-centre metadata must both be this version.
check_release_notes() {
    local noted
    noted=$(dpkg-parsechangelog -l "$source/packaging/changelog" -S Version)
    [[ $noted == "$version" ]] || fail "the changelog's newest entry is $noted, not $version"
    noted=$(grep -om1 '<release version="[^"]*"' "$source/packaging/$metainfo_name")
    [[ $noted == "<release version=\"$version\"" ]] || fail "the metadata's newest release is not $version: $noted"
}

# Runs of the suite side by side on one machine (several builds) take turns at the system's one
# package: the lock is held from the check that none is installed until this script ends, past
# the removal that the clean-up may do.
take_package_lock() {
    local lock=/run/lock/coneview-package-test
    [[ -e $lock ]] || : >"$lock"
    exec {package_lock}<"$lock"
    flock -w 300 "$package_lock" || fail "another run held the package test's lock for 5 minutes"
}

# Chooses how to act as root: directly, or through sudo where it needs no password.
become_root() {
    if [[ $(id -u) -eq 0 ]]; then
        as_root=()
    elif sudo -n true 2>/dev/null; then
        as_root=(sudo -n)
    else
        skip "installing the package needs root, or sudo without a password"
    fi
    take_package_lock
    if dpkg-query -W -f='${db:Status-Status}' coneview 2>/dev/null | grep -qx installed; then
        skip "a coneview package is installed on this machine already; the test does not replace it"
    fi
}

# Installs the .deb as a user would, runs the viewer as its menu entry starts it, removes the
# package, and checks that every file and folder it brought is gone with it.
install_system_package() {
    sed 's|^\.||; s|/$||' "$scratch/contents" >"$scratch/paths"
    while read -r path; do
        if [[ -e $path ]]; then echo "$path"; fi
    done <"$scratch/paths" >"$scratch/there_before"
    chmod 755 "$scratch"  # apt reads the .deb as its own unprivileged user
    system_install=true
    (cd "$scratch" && "${as_root[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=120 \
        "./$(basename "$deb")" >"$scratch/apt.log" 2>&1) || fail "apt-get install failed: $(cat "$scratch/apt.log")"
    local entry=/usr/share/applications/coneview.desktop
    local command
    command=$(desktop_key Exec "$entry")
    [[ $(command -v "$command") == /usr/bin/coneview ]] || fail "the menu entry's Exec=$command is not /usr/bin/coneview"
    "$screenshot" "$command" "$scratch/installed.png" || fail "the installed viewer did not show the cone"
    "${as_root[@]}" apt-get purge -y -qq -o DPkg::Lock::Timeout=120 coneview >"$scratch/apt.log" 2>&1 ||
        fail "apt-get purge failed: $(cat "$scratch/apt.log")"
    system_install=false
    while read -r path; do
        if [[ -e $path ]] && ! grep -qxF "$path" "$scratch/there_before"; then
            fail "left behind after removal: $path"
        fi
    done <"$scratch/paths"
}

check_package() {
    version=$4 screenshot=$5
    make_package
    check_lintian
    check_release_notes
    become_root
    install_system_package
}

case $mode in
install) check_install ;;
package) check_package "$@" ;;
*) fail "unknown mode '$mode'" ;;
esac
