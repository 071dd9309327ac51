#!/usr/bin/env bash
# Builds the Debian package, checks its dependencies and contents, installs it into a fresh
# root and starts it there as an ordinary user: the user gets a key file of their own, can
# set a password, and F1 opens the read-me where the package put it.  Run inside xvfb-run,
# under x11/with_window_manager.sh:
# package_test.sh BUILD_DIR
set -euo pipefail
# shellcheck source=../x11/windows.sh
source "$(dirname "$0")/../x11/windows.sh"
# shellcheck source=package.sh
source "$(dirname "$0")/package.sh"
build=$(cd "$1" && pwd)
rig_temp
chmod 755 "$tmp"

echo "making the package"
make_package "$build"

depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6core6 libqt6gui6 libqt6widgets6 libssl3 libcsv3 zlib1g libargon2-1 libsodium23 \
         libpugixml1v5 fonts-ipafont-gothic fonts-liberation2 xdg-utils; do
    grep -qE "(^|, )$p( |,|$)" <<<"$depends" || fail "the package does not depend on $p: $depends"
done
# Every dependency is one Debian has: the package installs on this system.
apt-get install --simulate -qq "$deb" >/dev/null 2>&1 || fail "the package cannot be installed here"

echo "installing it into a fresh root"
# A fresh root: with dpkg itself when we may, else by unpacking the archive.
root="$tmp/root"
if [ "$(id -u)" = 0 ]; then
    mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
    : > "$root/var/lib/dpkg/status"
    # The fresh root has none of the dependencies: dpkg says so and installs all the same.
    dpkg --root="$root" --force-depends --force-not-root -i "$deb" >"$tmp/dpkg.log" 2>&1 ||
        { cat "$tmp/dpkg.log" >&2; fail "dpkg could not install the package"; }
    dpkg --root="$root" -L norteka > "$tmp/files"
else
    dpkg-deb -x "$deb" "$root"
fi
program="$root/usr/lib/norteka"
for f in usr/bin/norteka usr/lib/norteka/norteka usr/share/applications/norteka.desktop \
         usr/share/icons/hicolor/48x48/apps/norteka.png \
         usr/share/metainfo/org.example.norteka.metainfo.xml usr/share/man/man1/norteka.1.gz \
         usr/share/man/ja/man1/norteka.1.gz \
         usr/share/doc/norteka/Readme.txt usr/share/doc/norteka/copyright \
         usr/share/doc/norteka/changelog.Debian.gz; do
    [ -e "$root/$f" ] || fail "the package lacks /$f"
done
# The program folder holds only the executable: the read-me is with the documentation, and
# each user gets a key file of their own.
[ "$(ls -A "$program")" = norteka ] || fail "the program folder holds $(ls -A "$program")"
grep -qx 'Exec="/usr/lib/norteka/norteka"' "$root/usr/share/applications/norteka.desktop" ||
    fail "the desktop entry does not run /usr/lib/norteka/norteka"
desktop-file-validate "$root/usr/share/applications/norteka.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.example.norteka.metainfo.xml" \
    >/dev/null || fail "metainfo does not validate"

# Started as an ordinary user (nobody, when we are root) with a home folder of its own and,
# as a login session gives, a private runtime folder.
home="$tmp/home"
runtime="$tmp/runtime"
mkdir "$home"
mkdir -m 700 "$runtime"
run_as=()
if [ "$(id -u)" = 0 ]; then
    chown nobody:nogroup "$home" "$runtime"
    if setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null; then
        run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
        if [ -n "${XAUTHORITY:-}" ]; then
            install -m 644 "$XAUTHORITY" "$tmp/xauthority"
            export XAUTHORITY="$tmp/xauthority"
        fi
    fi
fi
# The desktop's "open" service only writes down what it was given.
mkdir "$tmp/bin"
opened="$tmp/opened"
install -m 666 /dev/null "$opened"
cat > "$tmp/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >> "$opened"
EOF
chmod 755 "$tmp/bin/xdg-open"
echo "starting the installed program"
(cd / && exec "${run_as[@]}" env -u XDG_DATA_HOME HOME="$home" XDG_RUNTIME_DIR="$runtime" LC_ALL=C.UTF-8 \
     PATH="$tmp/bin:$PATH" "$root/usr/bin/norteka" 2>"$tmp/stderr") &
pid=$!

main=$(window_of 'ノルテカ version 0.1') || fail "the main window did not appear"
gate=$(window_of 'パスワードの設定') || fail "the password setting window did not appear"
xdotool search --onlyvisible --name '^ノルテカ v0.1$' >/dev/null 2>&1 &&
    fail "an error box appeared: $(cat "$tmp/stderr")"
xprop -id "$main" WM_CLASS | grep -qx 'WM_CLASS(STRING) = "norteka", "norteka"' ||
    fail "window class is $(xprop -id "$main" WM_CLASS)"

data="$home/.local/share/norteka"
[ "$(stat -c '%a %U' "$data")" = "700 $(stat -c %U "$home")" ] || fail "per-user folder $(stat -c '%a %U' "$data")"
[ "$(stat -c '%a %s' "$data/key.mkf")" = "600 0" ] || fail "key file $(stat -c '%a %s' "$data/key.mkf")"

echo "setting a password"
# Set a password: type it, press 設定 and confirm with OK.
activate "$gate"
sleep 0.3
xdotool type --delay 50 'abc123'
xdotool key Tab Return
sleep 0.5
xdotool key Return
for _ in $(seq 100); do
    grep -q '^\$pbkdf2-sha256\$' "$data/key.mkf" 2>/dev/null && break
    sleep 0.1
done
grep -q '^\$pbkdf2-sha256\$' "$data/key.mkf" || fail "no password was stored in the per-user key file"

# F1 in the main window hands the packaged read-me to the desktop.
readme=$(readlink -f "$root/usr/share/doc/norteka/Readme.txt")
echo "opening the read-me"
activate "$main"
sleep 0.3
xdotool key F1
for _ in $(seq 50); do
    [ -s "$opened" ] && break
    sleep 0.1
done
[ "$(cat "$opened")" = "$readme" ] || fail "F1 opened '$(cat "$opened")', not $readme"

echo "closing the main window"
wmctrl -i -c "$main"
program_ended
[ "$code" = 0 ] || fail "exit code $code: $(cat "$tmp/stderr")"
[ ! -s "$tmp/stderr" ] || fail "the program wrote to stderr: $(cat "$tmp/stderr")"

if [ "$(id -u)" = 0 ]; then
    # Removing the package leaves no file behind in the root, no dead menu entry.
    dpkg --root="$root" --force-not-root -r norteka >/dev/null
    left=$(find "$root" -path "$root/var" -prune -o ! -type d -print)
    [ -z "$left" ] || fail "removal left $left"
fi
echo "package: 1 passed, 0 failed"
