#!/usr/bin/env bash
# The real executable as a native Wayland client of weston: it starts, a password is set,
# the next start unlocks with it, both end with exit code 0 and write nothing to stderr but
# the protocol trace, and the password windows are transient windows of the main window; a
# password copied with Ctrl+P leaves the clipboard 30 s later, as other programs see it
# (wl-paste), but not when another program (wl-copy) has taken the clipboard meanwhile.
# Weston runs its X11 backend inside the Xvfb of xvfb-run, so that xdotool's keys and
# clicks reach the program as Wayland input; its kiosk shell centres the main window on the
# screen and each transient window over its parent, which makes the click positions known.
# Run inside xvfb-run with a 1024 × 700 screen: wayland_test.sh EXECUTABLE
#
# Every step waits for what the protocol trace shows, however slow the machine: the test's
# TIMEOUT in CTest is the only clock, and the last "waiting for" line says what never came.
set -euo pipefail
exe=$1
tmp=$(mktemp -d)
weston_pid=
pid=
other_pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    if [ -f "$tmp/stderr" ]; then
        echo "The end of the program's protocol trace:" >&2
        tail -n 15 "$tmp/stderr" >&2
    fi
    exit 1
}

# wait_until WHAT COMMAND...: runs COMMAND until it succeeds; fails at once when weston or
# the program has ended meanwhile.
wait_until() {
    local what=$1
    shift
    echo "waiting for $what"
    until "$@"; do
        kill -0 "$weston_pid" 2>/dev/null || { cat "$tmp/weston.log" >&2; fail "weston ended"; }
        [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || fail "the program ended before $what"
        sleep 0.1
    done
}

export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=norteka-test
# No key repeat: the program repeats a key itself when its release comes late (Wayland
# leaves repeating to the client), and on a busy machine the release of a typed key can
# come later than the repeat delay.
printf '[keyboard]\nrepeat-rate=0\n' >"$tmp/weston.ini"
weston --config="$tmp/weston.ini" --backend=x11-backend.so --shell=kiosk-shell.so \
    --socket="$socket" --width=1024 --height=700 --idle-time=0 >"$tmp/weston.log" 2>&1 &
weston_pid=$!
weston_ready() {
    [ -S "$XDG_RUNTIME_DIR/$socket" ] &&
        xwininfo -root -children 2>/dev/null | grep -q '"Weston Compositor'
}
wait_until "weston and its window on the X display" weston_ready

mkdir "$tmp/program"
cp "$exe" "$tmp/program/norteka-bin"
: >"$tmp/program/key.mkf"

# Starts the program; its stderr holds the client's Wayland protocol trace.
start() {
    : >"$tmp/stderr"
    (cd / && exec env WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
        LC_ALL=C.UTF-8 "$tmp/program/norteka-bin" 2>"$tmp/stderr") &
    pid=$!
}
toplevels_at_least() {
    [ "$(grep -c 'get_toplevel' "$tmp/stderr")" -ge "$1" ]
}
# The n-th xdg_toplevel of the trace.
nth_toplevel() {
    grep -oE 'new id xdg_toplevel@[0-9]+' "$tmp/stderr" | sed -n "$1p" | cut -d' ' -f3
}
# The wl_surface of an xdg_toplevel, from the trace.
surface_of() {
    local xdg
    xdg=$(grep -oE "xdg_surface@[0-9]+\.get_toplevel\(new id $1\)" "$tmp/stderr" | head -1 |
        cut -d. -f1)
    [ -n "$xdg" ] || return 0
    grep -oE "get_xdg_surface\(new id $xdg, wl_surface@[0-9]+\)" "$tmp/stderr" | head -1 |
        sed 's/.*, \(.*\))/\1/'
}
# Whether the compositor's last keyboard (or pointer) entry was into the window of an
# xdg_toplevel.
has_last() {  # has_last keyboard|pointer XDG_TOPLEVEL
    local surface
    surface=$(surface_of "$2")
    [ -n "$surface" ] && grep -E "wl_$1@[0-9]+\.enter\(" "$tmp/stderr" | tail -1 |
        grep -q "$surface,"
}
wait_for_focus() {  # wait_for_focus XDG_TOPLEVEL WHAT
    wait_until "the keyboard in $2" has_last keyboard "$1"
}
gone() {
    grep -q "$1\.destroy()" "$tmp/stderr"
}
# The xdg_toplevel object of the window with this title, from the trace.
toplevel_titled() {
    grep -oE "xdg_toplevel@[0-9]+\.set_title\(\"$1\"\)" "$tmp/stderr" | head -1 | cut -d. -f1
}
parent_of() {
    grep -oE "$1\.set_parent\(xdg_toplevel@[0-9]+\)" "$tmp/stderr" | head -1 |
        sed 's/.*(\(.*\))/\1/'
}
has_title() {
    [ -n "$(toplevel_titled "$1")" ]
}
ended() {
    ! kill -0 "$pid" 2>/dev/null
}
# Presses the close tool button 終了 of the main window, which stands in the screen's
# middle, once the pointer is in the main window; the caller has waited until nothing modal
# stands over it (the compositor gives the keyboard back to no window then).
close_main_window() {
    local main=$1 x=$(((1024 - 317) / 2 + 82)) y=$(((700 - 310) / 2 + 12))
    # A move within the button makes sure the pointer's entry into the window is sent.
    xdotool mousemove $((x - 1)) "$y"
    xdotool mousemove "$x" "$y"
    wait_until "the pointer in the main window" has_last pointer "$main"
    xdotool click 1
    local program=$pid
    pid= # its end is what is waited for now
    echo "waiting for the program to end"
    while kill -0 "$program" 2>/dev/null; do sleep 0.1; done
    local code=0
    wait "$program" || code=$?
    [ "$code" = 0 ] || fail "exit code $code"
    # Nothing but the protocol trace: no warning of Qt or of the program.
    if grep -vE '^\[ *[0-9]+\.[0-9]+\] ' "$tmp/stderr" >&2; then
        fail "the program wrote the lines above to stderr"
    fi
}

# First start: no password yet, the setting window comes over the main window.
start
wait_until "the main window and the setting window" has_title 'パスワードの設定'
wait_until "the main window's title" has_title 'ノルテカ version 0.1'
main=$(toplevel_titled 'ノルテカ version 0.1')
setting=$(toplevel_titled 'パスワードの設定')
wait_for_focus "$setting" "the setting window"
[ "$(parent_of "$setting")" = "$main" ] || fail "the setting window is not transient for the main window"
# The application id leads the compositor to the desktop entry norteka.desktop.
grep -q "$main\.set_app_id(\"norteka\")" "$tmp/stderr" || fail "the main window's application id is not norteka"
xdotool type --delay 60 'abc123'
xdotool key Tab Return
wait_until "the confirmation box" toplevels_at_least 3
wait_for_focus "$(nth_toplevel 3)" "the confirmation box"
xdotool key Return # OK
stored() {
    # shellcheck disable=SC2016 # the dollars are the text's own
    grep -q '^\$pbkdf2-sha256\$' "$tmp/program/key.mkf"
}
wait_until "the password in the key file" stored
wait_until "the setting window to go" gone "$setting"
close_main_window "$main"

# A start that the entry window over the disabled main window unlocks with the password.
start_unlocked() {
    start
    wait_until "the main window and the entry window" toplevels_at_least 2
    wait_until "the main window's title" has_title 'ノルテカ version 0.1'
    main=$(toplevel_titled 'ノルテカ version 0.1')
    entry=$(grep -oE 'new id xdg_toplevel@[0-9]+' "$tmp/stderr" | cut -d' ' -f3 | grep -vx "$main" |
        head -1)
    wait_for_focus "$entry" "the entry window"
    [ "$(parent_of "$entry")" = "$main" ] || fail "the entry window is not transient for the main window"
    xdotool type --delay 60 'abc123'
    xdotool key Tab Return
    wait_until "the entry window to go (once the password matched)" gone "$entry"
}

# Second start: the entry window over the disabled main window takes the password.
start_unlocked
# The password check showed the wait cursor, and no cursor is animated: Qt's Wayland client
# crashed now and then on an animated cursor's frame callback.
cursors=$(grep -oE 'wl_pointer@[0-9]+\.set_cursor\([0-9]+, wl_surface@[0-9]+' "$tmp/stderr" |
    sed 's/.*, //' | sort -u)
[ -n "$cursors" ] || fail "the program set no cursor"
for c in $cursors; do
    grep -q " -> $c\.frame(" "$tmp/stderr" && fail "the cursor $c is animated"
done

# What another program gets from the clipboard (an empty text too: weston keeps a copy of
# the clipboard, which it gives back when the clipboard is cleared).
clipboard_holds() {
    [ "$(WAYLAND_DISPLAY="$socket" wl-paste --no-newline 2>/dev/null)" = "$1" ]
}
# The password field of the main window in the screen's middle: typed into, then copied
# with the window's Ctrl+P.  The delay is the program's real one: the copy must go by
# itself, however long that takes.
xdotool mousemove $(((1024 - 317) / 2 + 72 + 30)) $(((700 - 310) / 2 + 128 + 10)) click 1
wait_for_focus "$main" "the main window"
xdotool type --delay 60 'wpass1'
xdotool key ctrl+p
wait_until "the password on the clipboard" clipboard_holds wpass1
wait_until "the password to leave the clipboard" clipboard_holds ""
# Copied again, then another program takes the clipboard: its text stays, after the
# program's end too.
wait_for_focus "$main" "the main window again"
xdotool key ctrl+p
wait_until "the password on the clipboard again" clipboard_holds wpass1
WAYLAND_DISPLAY="$socket" wl-copy --foreground theirs &
other_pid=$!
wait_until "the other program's text on the clipboard" clipboard_holds theirs
wait_for_focus "$main" "the main window once more"
# The typed password is taken back again, so that closing asks nothing.
xdotool key ctrl+a BackSpace
close_main_window "$main"
clipboard_holds theirs || fail "the program's end took the other program's text off the clipboard"
kill "$other_pid"
other_pid=

# Third start: a password copied just before the end leaves the clipboard with the program
# (weston's own copy of the clipboard would give it back otherwise).
start_unlocked
xdotool mousemove $(((1024 - 317) / 2 + 72 + 30)) $(((700 - 310) / 2 + 128 + 10)) click 1
wait_for_focus "$main" "the main window"
xdotool type --delay 60 'wpass2'
xdotool key ctrl+p
wait_until "the password on the clipboard" clipboard_holds wpass2
wait_for_focus "$main" "the main window again"
xdotool key ctrl+a BackSpace
close_main_window "$main"
clipboard_holds "" || fail "the password stayed on the clipboard after the program's end"
echo "wayland: 1 passed, 0 failed"
