#!/usr/bin/env bash
# The locked start under load: the real executable started 50 times with a stored password,
# each time beside a busy loop on the same processor core, on a real X server with a window
# manager.  Each time the entry window must come up active, with the keyboard: the password
# typed there, and its 入力 button reached with Tab and pressed with Enter (Enter in the
# field presses nothing), opens the main window.  A window manager may answer the main
# window's mapping after the entry window's and give the disabled main window the focus last:
# on two starts in three the X server's input focus goes to the main window, and the entry
# window must get it back.  Nothing here waits a fixed time: each step waits for what it can
# see of the windows, however slow the machine; the test's TIMEOUT in CTest is the only
# clock, and the last "waiting for" line says what never came.
# Run inside xvfb-run, under x11/with_window_manager.sh: locked_start_test.sh EXECUTABLE
set -euo pipefail
# shellcheck source=windows.sh
source "$(dirname "$0")/windows.sh"
rig_setup "$1"
starts=50

# One core of those this test may use: the program and the busy loop share it.
core=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
taskset -c "$core" sh -c 'while :; do :; done' &
hog=$!
trap 'kill "$hog" 2>/dev/null || true; if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$tmp"' EXIT

# The password "abc123", with few iterations: the test is about the windows, not the check.
printf '%s\r\n' '$pbkdf2-sha256$i=1000$AAECAwQFBgcICQoLDA0ODw$GJURNrmHPi0DMpQqpGcuWa60dGjNQclQfjt7w2rfJVk' \
    >"$tmp/key.mkf"
cp "$exe" "$tmp/norteka"

# The program's mapped window with exactly this title, if there is one.
shown() { xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" 2>/dev/null | head -n 1; }
# Whether the window has the keyboard: the window manager calls it the active window and the
# X server's input focus is on it, so that what is typed now goes there.
has_keyboard() {
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] &&
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}
both_shown() {
    main=$(shown 'ノルテカ version 0.1')
    entry=$(shown 'ノルテカ')
    [ -n "$main" ] && [ -n "$entry" ]
}
unlocked() { [ -z "$(shown 'ノルテカ')" ] && has_keyboard "$main"; }

for i in $(seq "$starts"); do
    echo "start $i"
    (cd / && exec taskset -c "$core" "$tmp/norteka") &
    pid=$!
    main='' entry=''
    wait_until "the main window and the entry window" both_shown
    # The focus goes to the main window as soon as both windows are mapped (one start in
    # three), or once the entry window had the keyboard (one in three).
    if [ $((i % 3)) = 1 ]; then
        xdotool windowfocus "$main"
    fi
    wait_until "the entry window to have the keyboard" has_keyboard "$entry"
    if [ $((i % 3)) = 2 ]; then
        xdotool windowfocus "$main"
        wait_until "the entry window to have the keyboard back" has_keyboard "$entry"
    fi
    # Typed where the focus is, as a user types: only the entry window takes it.
    xdotool type --delay 20 abc123
    xdotool key --delay 20 Tab Return
    wait_until "the main window to be unlocked and active" unlocked
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
done
echo "locked start under load: $starts passed, 0 failed"
