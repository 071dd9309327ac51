#!/usr/bin/env bash
# Black-box smoke test of the real executable on a real X server with a window manager:
# started from a fresh program folder, the main window stands at 362, 211 with a 317 × 310
# client area, the gate's setting window is over it, none of the libraries the program loads
# on first use is mapped yet (libcrypto, libcsv, libargon2, libsodium; zlib is mapped as one
# of Qt's), and closing the main window ends the program with exit code 0.  Run inside
# xvfb-run, under x11/with_window_manager.sh:
# smoke_test.sh EXECUTABLE
# Each step waits for what the X server shows, however slow the machine: the test's TIMEOUT
# in CTest is the only clock, and the last "waiting for" line says what never came.
set -euo pipefail
# shellcheck source=../x11/windows.sh
source "$(dirname "$0")/../x11/windows.sh"
rig_setup "$1"

: >"$tmp/key.mkf"
start_program

# The id of the mapped window with exactly this title, once there is one.
shown() {  # shown VARIABLE TITLE
    local id
    id=$(xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | head -1)
    [ -n "$id" ] && printf -v "$1" %s "$id"
}
# Whether the window manager has framed the window and lists it in its stacking order.
managed() {
    xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= ' &&
        xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g' | tr ' ' '\n' |
        while read -r id; do [ "$((id))" = "$1" ] && exit 0; done
}
main=
gate=
wait_until "the main window" shown main 'ノルテカ version 0.1'
wait_until "the gate's setting window" shown gate 'パスワードの設定'
wait_until "the window manager to frame the main window" managed "$main"
wait_until "the window manager to frame the setting window" managed "$gate"

# The client area and the frame's top-left corner (the client's place less the frame).
read -r x y < <(xwininfo -id "$main" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} END{print x, y}')
read -r w h < <(xwininfo -id "$main" | awk '/Width:/{w=$NF} /Height:/{h=$NF} END{print w, h}')
read -r left _ top _ < <(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
[ "$w x $h" = "317 x 310" ] || fail "client area is $w x $h"
[ "$((x - left)),$((y - top))" = "362,211" ] || fail "main window stands at $((x - left)),$((y - top))"

stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
above=0
for id in $stacking; do
    [ "$((id))" = "$main" ] && above=1
    [ "$((id))" = "$gate" ] && [ $above = 1 ] && above=2
done
[ $above = 2 ] || fail "the setting window is not over the main window"

# OpenSSL's libcrypto, libcsv, libargon2 and libsodium are loaded on first use, not at
# start-up (zlib is Qt's too: the program's own first use finds it loaded).
for library in libcrypto libcsv libargon2 libsodium; do
    if grep -q "/$library[.]so" "/proc/$pid/maps"; then
        fail "$library is loaded at start-up"
    fi
done

# The title bar's close box: the window manager asks the main window to close.
wmctrl -i -c "$main"
echo "waiting for the program to end when its main window closed"
program_ended
[ "$code" = 0 ] || fail "exit code $code"
echo "smoke: 1 passed, 0 failed"
