#!/usr/bin/env bash
# Installs into a fresh prefix (with a space in it) and checks the program folder, the key
# file rules, the desktop entry, the metainfo, the manual page and the install manifest:
# install_test.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/my apps"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
program="$prefix/lib/norteka"
[ -x "$program/norteka" ] || fail "no executable in the program folder"
[ -f "$program/Readme.txt" ] || fail "no Readme.txt"
[ -f "$program/key.mkf" ] && [ ! -s "$program/key.mkf" ] || fail "no empty key.mkf"
[ "$(stat -c %a "$program/key.mkf")" = 600 ] || fail "key.mkf is not owner-only"
[ "$(readlink -f "$prefix/bin/norteka")" = "$(readlink -f "$program/norteka")" ] ||
    fail "bin/norteka does not lead to the program folder"
desktop="$prefix/share/applications/norteka.desktop"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -qx "Exec=\"$program/norteka\"" "$desktop" || fail "desktop entry runs the wrong program"
# The desktop matches windows to the entry by their X11 class (the Wayland id is the same).
grep -qx "StartupWMClass=norteka" "$desktop" || fail "desktop entry names no window class"
[ -f "$prefix/share/icons/hicolor/48x48/apps/norteka.png" ] || fail "no icon"
appstreamcli validate --no-net "$prefix/share/metainfo/org.example.norteka.metainfo.xml" >/dev/null ||
    fail "metainfo does not validate"
# The manual pages, English and Japanese, each read by man where it is installed (the
# Japanese one's folder gives it groff's Japanese line breaking) with no warning; man -L ja
# finds the Japanese one.  The package's own documentation stays out of a portable install,
# whose read-me is beside the executable.
for page in man1 ja/man1; do
    file="$prefix/share/man/$page/norteka.1.gz"
    gzip -t "$file" || fail "no manual page in share/man/$page"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null) ||
        fail "man could not show share/man/$page/norteka.1.gz: $warnings"
    [ -z "$warnings" ] || fail "man warns of share/man/$page/norteka.1.gz: $warnings"
done
LC_ALL=C.UTF-8 MANPATH="$prefix/share/man" MANWIDTH=80 man -L ja norteka 2>/dev/null |
    grep -q '^書き出しと読み込み$' || fail "man -L ja norteka does not show the Japanese page"
[ ! -e "$prefix/share/doc" ] && [ ! -e "$prefix/share/lintian" ] ||
    fail "the package's documentation is in a portable install"

# The manifest lists everything the install put there: removing what it lists leaves no
# file, link or dead menu entry behind.
manifest="$build/install_manifest.txt"
diff <(sort "$manifest") <(find "$prefix" ! -type d | sort) >&2 ||
    fail "the install manifest differs from what was installed"

# A second install never overwrites the user's key file.
printf 'secret' > "$program/key.mkf"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ "$(cat "$program/key.mkf")" = secret ] || fail "reinstall overwrote key.mkf"
tr '\n' '\0' < "$manifest" | xargs -0 rm -f
[ -z "$(find "$prefix" ! -type d)" ] || fail "uninstalling by the manifest left files behind"
echo "install: 1 passed, 0 failed"
