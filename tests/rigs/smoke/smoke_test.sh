#!/usr/bin/env bash
# Black-box smoke test of the real executable on a real X server with a window manager:
# started from a fresh program folder, the main window stands at 362, 211 with a 317 × 310
# client area, the gate's setting window is over it, and closing the main window ends the
# program with exit code 0.  Run inside xvfb-run, under x11/with_window_manager.sh:
# smoke_test.sh EXECUTABLE
set -euo pipefail
exe=$1
tmp=$(mktemp -d)
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$exe" "$tmp/norteka"
: > "$tmp/key.mkf"
(cd / && exec "$tmp/norteka") &
pid=$!

# shellcheck source=../x11/windows.sh
source "$(dirname "$0")/../x11/windows.sh"

main=$(window_of 'ノルテカ version 0.1') || fail "the main window did not appear"
gate=$(window_of 'パスワードの設定') || fail "the gate's setting window did not appear"
sleep 0.5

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

# The title bar's close box: the window manager asks the main window to close.
wmctrl -i -c "$main"
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end when its main window closed"
code=0
wait "$pid" || code=$?
[ "$code" = 0 ] || fail "exit code $code"
echo "smoke: 1 passed, 0 failed"
