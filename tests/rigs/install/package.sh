# Shell helper for the tests of the Debian package; source it where $tmp, the test's own
# temporary folder, and fail are set.

# make_package BUILD_DIR: makes the Debian package of the build in $tmp/pkg and sets deb to
# its file; the test fails when cpack fails or makes none.
make_package() {
    cpack --config "$1/CPackConfig.cmake" -G DEB -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 ||
        { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
    deb=$(echo "$tmp"/pkg/norteka_*.deb)
    [ -f "$deb" ] || fail "no package"
}
