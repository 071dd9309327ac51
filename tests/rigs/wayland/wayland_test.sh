#!/usr/bin/env bash
# The real executable as a native Wayland client of weston: it starts, a password is set,
# the next start unlocks with it, both end with exit code 0 and write nothing to stderr but
# the protocol trace, and the password windows are transient windows of the main window.
# Weston runs its X11 backend inside the Xvfb of xvfb-run, so that xdotool's keys and
# clicks reach the program as Wayland input; its kiosk shell centres the main window on the
# screen and each transient window over its parent, which makes the click positions known.
# Run inside xvfb-run with a 1024 × 700 screen: wayland_test.sh EXECUTABLE
set -euo pipefail
exe=$1
tmp=$(mktemp -d)
weston_pid=
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Under the sanitizers, LeakSanitizer's list of the suppressions it used is no report.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"

export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=norteka-test
weston --backend=x11-backend.so --shell=kiosk-shell.so --socket="$socket" --width=1024 \
    --height=700 --idle-time=0 >"$tmp/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
    grep -q 'launching\|kiosk' "$tmp/weston.log" 2>/dev/null && [ -S "$XDG_RUNTIME_DIR/$socket" ] &&
        break
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { cat "$tmp/weston.log" >&2; fail "weston did not start"; }
sleep 0.5

mkdir "$tmp/program"
cp "$exe" "$tmp/program/norteka-bin"
: >"$tmp/program/key.mkf"

# Starts the program; its stderr holds the client's Wayland protocol trace.
start() {
    (cd / && exec env WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
        LC_ALL=C.UTF-8 "$tmp/program/norteka-bin" 2>"$tmp/stderr") &
    pid=$!
}
# Waits until the trace shows the n-th top-level window.
wait_for_toplevels() {
    for _ in $(seq 300); do
        [ "$(grep -c 'get_toplevel' "$tmp/stderr" 2>/dev/null)" -ge "$1" ] && return 0
        sleep 0.1
    done
    fail "window $1 did not appear"
}
# The wl_surface of an xdg_toplevel, from the trace.
surface_of() {
    local xdg
    xdg=$(grep -oE "xdg_surface@[0-9]+\.get_toplevel\(new id $1\)" "$tmp/stderr" | head -1 |
        cut -d. -f1)
    grep -oE "get_xdg_surface\(new id $xdg, wl_surface@[0-9]+\)" "$tmp/stderr" | head -1 |
        sed 's/.*, \(.*\))/\1/'
}
# Waits until the compositor has given the keyboard to the window of an xdg_toplevel.
wait_for_focus() {
    local surface
    surface=$(surface_of "$1")
    for _ in $(seq 300); do
        [ -n "$surface" ] && grep -E 'wl_keyboard@[0-9]+\.enter\(' "$tmp/stderr" | tail -1 |
            grep -q "$surface," && return 0
        sleep 0.1
        [ -n "$surface" ] || surface=$(surface_of "$1")
    done
    fail "$2 did not get the keyboard"
}
# Waits until the window of an xdg_toplevel has gone (hidden).
wait_for_gone() {
    for _ in $(seq 300); do
        grep -q "$1\.destroy()" "$tmp/stderr" && return 0
        sleep 0.1
    done
    fail "$2 did not go"
}
# Presses the close tool button 終了 of the main window, which stands in the screen's middle.
close_main_window() {
    sleep 0.5
    xdotool mousemove $(((1024 - 317) / 2 + 82)) $(((700 - 310) / 2 + 12)) click 1
    for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end"
    local code=0
    wait "$pid" || code=$?
    pid=
    [ "$code" = 0 ] || fail "exit code $code"
    # Nothing but the protocol trace: no warning of Qt or of the program.
    if grep -vE '^\[ *[0-9]+\.[0-9]+\] ' "$tmp/stderr" >&2; then
        fail "the program wrote the lines above to stderr"
    fi
}
# The xdg_toplevel object of the window with this title, from the trace.
toplevel_titled() {
    grep -oE "xdg_toplevel@[0-9]+\.set_title\(\"$1\"\)" "$tmp/stderr" | head -1 | cut -d. -f1
}
parent_of() {
    grep -oE "$1\.set_parent\(xdg_toplevel@[0-9]+\)" "$tmp/stderr" | head -1 |
        sed 's/.*(\(.*\))/\1/'
}

# First start: no password yet, the setting window comes over the main window.
start
wait_for_toplevels 2
main=$(toplevel_titled 'ノルテカ version 0.1')
setting=$(toplevel_titled 'パスワードの設定')
[ -n "$main" ] && [ -n "$setting" ] || fail "main or setting window missing in the trace"
[ "$(parent_of "$setting")" = "$main" ] || fail "the setting window is not transient for the main window"
# The application id leads the compositor to the desktop entry norteka.desktop.
grep -q "$main\.set_app_id(\"norteka\")" "$tmp/stderr" || fail "the main window's application id is not norteka"
wait_for_focus "$setting" "the setting window"
xdotool type --delay 60 'abc123'
xdotool key Tab Return
wait_for_toplevels 3
wait_for_focus "$(grep -oE 'new id xdg_toplevel@[0-9]+' "$tmp/stderr" | sed -n 3p | cut -d' ' -f3)" \
    "the confirmation box"
xdotool key Return # OK
for _ in $(seq 100); do
    grep -q '^\$pbkdf2-sha256\$' "$tmp/program/key.mkf" && break
    sleep 0.1
done
grep -q '^\$pbkdf2-sha256\$' "$tmp/program/key.mkf" || fail "the password was not stored"
wait_for_gone "$setting" "the setting window"
close_main_window

# Second start: the entry window over the disabled main window takes the password.
start
wait_for_toplevels 2
main=$(toplevel_titled 'ノルテカ version 0.1')
entry=$(grep -oE 'xdg_toplevel@[0-9]+' "$tmp/stderr" | grep -vx "$main" | head -1)
[ "$(parent_of "$entry")" = "$main" ] || fail "the entry window is not transient for the main window"
wait_for_focus "$entry" "the entry window"
xdotool type --delay 60 'abc123'
xdotool key Tab Return
wait_for_gone "$entry" "the entry window" # once the password matched
close_main_window
echo "wayland: 1 passed, 0 failed"
