#!/usr/bin/env bash
# Windows stay on the screen: the real executable at QT_SCALE_FACTOR=2 on a 1280 × 1024
# screen, where the main window's designed place (362, 211; 317 × 310 client pixels, each
# two screen pixels) reaches past the right and bottom edges.  The main window is moved just
# enough to be wholly on the screen; the setting window, which fits, stays at its designed
# place (362, 213, that is 724, 426 on the screen).
# Run inside xvfb-run -s "-screen 0 1280x1024x24", under x11/with_window_manager.sh:
# screen_fit_test.sh EXECUTABLE
set -euo pipefail
# shellcheck source=windows.sh
source "$(dirname "$0")/windows.sh"
rig_setup "$1"

read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}')
[ "$screen_w x $screen_h" = "1280 x 1024" ] || fail "the screen is $screen_w x $screen_h"

: >"$tmp/key.mkf"
start_program QT_SCALE_FACTOR=2
main=$(window_of 'ノルテカ version 0.1') || fail "the main window did not appear"
gate=$(window_of 'パスワードの設定') || fail "the setting window did not appear"

# The window manager frames the windows, then the program fits them: wait until the main
# window has stood still for half a second.
last=
for _ in $(seq 20); do
    sleep 0.5
    now=$(frame_of "$main")
    [ "$now" = "$last" ] && break
    last=$now
done

read -r left top right bottom < <(frame_of "$main")
echo "main window frame: $left,$top to $right,$bottom"
[ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le 1280 ] && [ "$bottom" -le 1024 ] ||
    fail "the main window is not wholly on the screen"
# Just enough: up to the edges, short of them by no more than one pixel of the window's
# own (two of the screen's), which is how far the scale factor rounds the frame.
[ "$right" -ge 1278 ] && [ "$bottom" -ge 1022 ] ||
    fail "the main window moved further than needed"

read -r left top right bottom < <(frame_of "$gate")
echo "setting window frame: $left,$top to $right,$bottom"
[ "$left,$top" = "724,426" ] || fail "the setting window left its designed place"

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo "screen fit: 3 passed, 0 failed"
