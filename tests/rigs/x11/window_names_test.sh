#!/usr/bin/env bash
# What the title bars and the window list call the program's windows: the real executable
# on a real X server.  The windows without a caption of their own (the entry window and the
# change window) are called "ノルテカ", never by the application name "norteka", which stays
# the window class of every window; the captions stay as they are.
# Run inside xvfb-run, under x11/with_window_manager.sh: window_names_test.sh EXECUTABLE
set -euo pipefail
# shellcheck source=windows.sh
source "$(dirname "$0")/windows.sh"
rig_setup "$1"

name_of() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
class_of() { xprop -id "$1" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p'; }

# Every mapped window of the program: it has the program's window class, and none is called
# by the application name.
check_all() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        [ "$(class_of "$w")" = '"norteka", "norteka"' ] || fail "window class $(class_of "$w")"
        [ "$(name_of "$w")" != norteka ] || fail "a window is called norteka"
    done
    if wmctrl -l | grep -q ' norteka$'; then
        fail "the window list shows norteka"
    fi
}

# The password "abc123", so that the entry window opens at start.
printf '%s\r\n' '$pbkdf2-sha256$i=600000$AAECAwQFBgcICQoLDA0ODw$xb+50hdC6EyF48gF9vh51r5n8YGbaAMPL9fQgqyzKOs' \
    >"$tmp/key.mkf"
start_program

main=$(window_of 'ノルテカ version 0.1') || fail "the main window did not appear"
entry=$(window_of 'ノルテカ') || fail "the entry window is not called ノルテカ"
sleep 0.5
check_all
passed=2

# Unlocked, the change window opens from the pop-up menu.
activate "$entry"
xdotool type --delay 80 abc123
xdotool key --delay 80 Tab Return
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^ノルテカ$' >/dev/null 2>&1 || break
    sleep 0.2
done
xdotool search --onlyvisible --name '^ノルテカ$' >/dev/null 2>&1 && fail "the entry window stayed"
read -r left top _ _ < <(frame_of "$main")
xdotool mousemove $((left + 250)) $((top + 270)) click 3
sleep 0.5
xdotool key m
change=$(window_of 'ノルテカ') || fail "the change window is not called ノルテカ"
[ "$change" != "$entry" ] || fail "the entry window came back"
check_all
passed=$((passed + 2))

wmctrl -l
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo "window names: $passed passed, 0 failed"
