#!/usr/bin/env bash
# Debian's package check over the package, and a packager's build that needs nothing of the
# tests: lintian_test.sh BUILD_DIR SOURCE_DIR
#
# - A release build configured with -DBUILD_TESTING=OFF, as a packager configures it, looks for
#   none of the packages only the tests and benchmarks use, and has no test target.
# - lintian reports no error and no warning on the package made in BUILD_DIR, nor any of the
#   notes on hardening, stripping and documentation that a distribution's build leaves none
#   of.  Its whole report is printed.
set -euo pipefail
# shellcheck source=package.sh
source "$(dirname "$0")/package.sh"
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The packager's configuration.
packager="$tmp/packager"
cmake -S "$source" -B "$packager" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    >"$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log" >&2; fail "configure failed"; }
# GoogleTest, Qt Test, Google Benchmark, and libSM and libICE through pkg-config.
test_packages='gtest|gmock|qt6test|benchmark_dir|pkg_config_(checked|arguments)_sm\b|pkgcfg_lib_sm_'
test_packages+="|modules? '?(sm|ice)\b|found (sm|ice)\b"
looked=$(grep -iE "$test_packages" "$tmp/configure.log" "$packager/CMakeCache.txt" || true)
[ -z "$looked" ] || fail "the packager's build looks for what only the tests use: $looked"
targets=$(cmake --build "$packager" --target help | grep -E '^\.\.\. (test_|bench_|fuzz_)' || true)
[ -z "$targets" ] || fail "the packager's build has test targets: $targets"

# The package and lintian's whole report on it.
make_package "$build"
# Its exit status says only whether it ran: what it found is read from its report (with the
# overrides shown, an overridden warning would fail --fail-on warning).
status=0
lintian --display-info --show-overrides --fail-on none "$deb" >"$tmp/lintian.log" 2>&1 || status=$?
echo "lintian $(basename "$deb"):"
cat "$tmp/lintian.log"
[ $status -eq 0 ] || fail "lintian did not run (exit status $status)"
fixed_notes='hardening-no-(relro|bindnow|pie|stackprotector)|binary-has-unneeded-section'
fixed_notes+='|package-contains-documentation-outside-usr-share-doc|unstripped-binary-or-object'
found=$(grep -E "^[EW]: |^I: [^ ]+ ($fixed_notes) " "$tmp/lintian.log" || true)
[ -z "$found" ] || fail "lintian: $found"
echo "lintian: 1 passed, 0 failed"
