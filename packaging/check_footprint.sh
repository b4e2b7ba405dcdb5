#!/usr/bin/env bash
# Counts what the Debian package brings onto a minimal Debian 12. In a minbase bookworm root made
# with debootstrap from the Debian mirror that the host's apt uses (kept as a tarball in the build
# folder, so that a rerun only unpacks it), apt-get installs the .deb with recommends, as apt does
# by default. At most max_added packages may come with it, and none of SDL, audio, DRM, GBM, GL or
# EGL; the viewer must then find every library it links. Prints the count and the list, and which
# of them come only from recommends (from a simulated install without them).
#   check_footprint.sh BUILD VERSION FOLDER
# FOLDER (in the build tree) keeps the root's tarball and holds the scratch root while it runs.
# Needs root for chroot and the /proc mount; without root it says so and reports skipped (77).
# Every step that uses the network is bounded in time and fails with its reason in one line.
set -euo pipefail
build=$1 version=$2 folder=$(realpath "$3")
suite=bookworm
max_added=20
cache=$folder/$suite-minbase.tar.gz
scratch=
root=
# apt's network bounds: one retry, and a mirror silent for 20 s counts as unreachable.
apt_net=(-o Acquire::Retries=1 -o Acquire::http::Timeout=20)

# What none of the added packages may be, by the name patterns that give it away.
declare -A forbidden=(
    [SDL]='^libsdl'
    [audio]='pulse|alsa|asound|sndfile|flac|opus|vorbis|mp3lame|samplerate'
    [DRM]='^libdrm'
    [GBM]='^libgbm'
    [GL]='^libgl(1|u|es|vnd|api)|glx|opengl|mesa'
    [EGL]='egl'
)

# shellcheck source=packaging/check_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/check_helpers.sh"

# Unmounts whatever is mounted in the root (/proc, or what an interrupted debootstrap left), deepest
# first, before anything is removed; the removal stays on the build tree's file system regardless.
cleanup() {
    if [[ -n $root ]]; then
        awk -v root="$root/" 'index($2, root) == 1 { print $2 }' /proc/mounts | sort -r |
            while read -r point; do umount "$point" 2>/dev/null || umount -l "$point"; done
    fi
    if [[ -n $scratch ]]; then rm -rf --one-file-system "$scratch"; fi
}
trap cleanup EXIT
trap 'fail "interrupted"' INT TERM HUP

# Prints the first error or warning line of an apt or debootstrap log, or its last line.
reason() {
    grep -m1 -E '^(E|W): ' "$1" || tail -n1 "$1"
}

# Prints "URI SUITE" for each of the host's apt sources of Debian 12: its release, updates and
# security suites, from whichever mirror the host uses.
debian_sources() {
    # shellcheck disable=SC2016 # the format's $(...) are apt's fields, not the shell's
    apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' |
        awk -v suite="$suite" '$2 ~ "^" suite "(-updates|-security)?$"' | sort -u
}

# Makes the minbase root with debootstrap, or unpacks the one a previous run kept.
make_root() {
    local mirror
    mirror=$(debian_sources | awk -v suite="$suite" '$2 == suite { print $1; exit }')
    [[ -n $mirror ]] || fail "the host's apt has no source for Debian's $suite suite"
    mkdir "$root"
    if [[ -f $cache ]]; then
        tar -C "$root" --numeric-owner -xzf "$cache" || fail "cannot unpack $cache"
        return
    fi
    command -v debootstrap >/dev/null || fail "debootstrap is not installed"
    wget -q --timeout=15 --tries=1 -O /dev/null "${mirror%/}/dists/$suite/InRelease" ||
        fail "cannot reach the Debian mirror $mirror"
    timeout -k 10 420 debootstrap --variant=minbase "$suite" "$root" "$mirror" \
        >"$scratch/debootstrap.log" 2>&1 ||
        fail "debootstrap of a minbase $suite root failed: $(reason "$scratch/debootstrap.log")"
    tar -C "$root" --numeric-owner -czf "$cache.part" . && mv "$cache.part" "$cache"
}

# Runs a command in the root with a clean environment, bounded by the seconds given first.
in_root() {
    local seconds=$1
    shift
    timeout -k 10 "$seconds" chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C \
        DEBIAN_FRONTEND=noninteractive "$@"
}

# Points the root's apt at the host's Debian sources and reads their package lists.
update_root() {
    debian_sources | awk '{ print "deb " $1 " " $2 " main" }' >"$root/etc/apt/sources.list"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mount -t proc proc "$root/proc" || fail "cannot mount /proc in the minimal root"
    local log=$scratch/update.log
    if ! in_root 150 apt-get -q "${apt_net[@]}" update >"$log" 2>&1 ||
        grep -qE '^(E|W): ' "$log"; then
        fail "apt-get update in the minimal root failed: $(reason "$log")"
    fi
}

# Prints the packages an apt-get install log names as new, but the viewer's own, one a line, and
# checks that they are as many as its summary says were newly installed.
new_packages() {
    local log=$1 listed summed
    awk '/^The following NEW packages will be installed:/ { on = 1; next }
        on && /^  / { for (i = 1; i <= NF; i++) if ($i != "coneview") print $i; next }
        { on = 0 }' "$log" | sort >"$log.new"
    listed=$(wc -l <"$log.new")
    summed=$(sed -nE 's/^[0-9]+ upgraded, ([0-9]+) newly installed.*/\1/p' "$log")
    [[ $((listed + 1)) -eq $summed ]] ||
        fail "apt-get listed $listed new packages beside coneview but counted ${summed:-none}"
    cat "$log.new"
}

# Installs the .deb into the root, first simulated without recommends, then for real with them.
install_package() {
    local deb=coneview_${version}_amd64.deb
    (cd "$build" && cpack -G DEB -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1) ||
        fail "cpack failed: $(tail -n1 "$scratch/cpack.log")"
    [[ -f $scratch/cpack/$deb ]] || fail "cpack made no $deb"
    install -m 644 "$scratch/cpack/$deb" "$root/tmp/$deb"
    in_root 60 apt-get install -s --no-install-recommends "/tmp/$deb" >"$scratch/bare.log" 2>&1 ||
        fail "apt-get cannot plan the install without recommends: $(reason "$scratch/bare.log")"
    in_root 240 apt-get install -y "${apt_net[@]}" "/tmp/$deb" >"$scratch/full.log" 2>&1 ||
        fail "apt-get install in the minimal root failed: $(reason "$scratch/full.log")"
    new_packages "$scratch/bare.log" >"$scratch/bare"
    new_packages "$scratch/full.log" >"$scratch/added"
    in_root 30 ldd /usr/bin/coneview >"$scratch/ldd" 2>&1 ||
        fail "ldd cannot read the installed viewer"
    if grep 'not found' "$scratch/ldd" >"$scratch/missing"; then
        fail "the installed viewer lacks libraries: $(tr -s ' \t\n' ' ' <"$scratch/missing")"
    fi
}

# Prints the count and the list, and fails over the limit or on a forbidden package.
report() {
    local added bare kind found=()
    added=$(wc -l <"$scratch/added") bare=$(wc -l <"$scratch/bare")
    echo "coneview adds $added packages to a minimal Debian 12 ($bare without recommends):"
    paste -sd ' ' "$scratch/added" | fold -s -w 100
    echo "Only through recommends:"
    comm -23 "$scratch/added" "$scratch/bare" >"$scratch/recommended"
    if [[ -s $scratch/recommended ]]; then
        paste -sd ' ' "$scratch/recommended" | fold -s -w 100
    else
        echo "(none)"
    fi
    for kind in "${!forbidden[@]}"; do
        while read -r name; do
            found+=("$name ($kind)")
        done < <(grep -E "${forbidden[$kind]}" "$scratch/added")
    done
    [[ ${#found[@]} -eq 0 ]] || fail "the package brings ${found[*]}"
    [[ $added -le $max_added ]] || fail "the package brings $added packages, more than $max_added"
}

[[ $(id -u) -eq 0 ]] || skip "a minimal root needs root for chroot and mounting /proc"
scratch=$(mktemp -d "$folder/footprint.XXXXXX")
root=$scratch/root
make_root
update_root
install_package
report
