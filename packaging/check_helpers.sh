# The package checks' way of ending: a failure on stderr with status 1, or a skip with status 77,
# which CTest reports as skipped. Sourced by check_install.sh and check_footprint.sh.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

skip() {
    echo "SKIPPED: $*"
    exit 77
}
