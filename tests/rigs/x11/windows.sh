# Shell helpers for the tests that drive the real executable on an X display; source it.

# rig_temp [SIGNAL]: the test's own temporary folder $tmp, removed at exit together with the
# program it starts ($pid), which gets SIGNAL then (TERM unless told).
rig_temp() {
    rig_signal=${1:-TERM}
    tmp=$(mktemp -d)
    pid=
    trap 'if [ -n "$pid" ]; then kill -"$rig_signal" "$pid" 2>/dev/null || true; fi; rm -rf "$tmp"' EXIT
}
# rig_setup EXECUTABLE [SIGNAL]: rig_temp, with the executable that start_program copies into
# $tmp, the test's own program folder.
rig_setup() {
    exe=$1
    rig_temp "${2:-TERM}"
}
fail() { echo "FAIL: $*" >&2; exit 1; }

# wait_until WHAT COMMAND...: runs COMMAND until it succeeds, looking again every twentieth of
# a second; fails when the program ($pid) ends first.  The test's TIMEOUT in CTest is the only
# clock: the last "waiting for" line says what never came.
wait_until() {
    local what=$1
    shift
    echo "waiting for $what"
    until "$@"; do
        kill -0 "$pid" 2>/dev/null || fail "the program ended before $what"
        sleep 0.05
    done
}

# start_program [NAME=VALUE...]: starts a copy of the executable in $tmp, with these
# variables set, from the root folder (so that no path is relative to the test's), and sets
# pid.
start_program() {
    cp "$exe" "$tmp/norteka"
    (cd / && exec env "$@" "$tmp/norteka") &
    pid=$!
}

# Prints the id of the first mapped window with exactly this title, waiting up to 10 s.
window_of() {
    for _ in $(seq 100); do
        for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
            echo "$w"
            return 0
        done
        sleep 0.1
    done
    return 1
}

# Prints the frame of a mapped window as LEFT TOP RIGHT BOTTOM in screen pixels (right and
# bottom just past it): its client area and the frame extents the window manager states.
frame_of() {
    local x y w h left right top bottom
    read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF}
        /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS |
        sed -n 's/.*= //; s/,//gp')
    echo "$((x - ${left:-0})) $((y - ${top:-0})) $((x + w + ${right:-0})) $((y + h + ${bottom:-0}))"
}

# Lists the mapped windows with their titles, for a failure's message.
shown_windows() {
    local w
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        printf '%s "%s"; ' "$w" "$(xdotool getwindowname "$w" 2>/dev/null)"
    done
}

# activate WINDOW: asks the window manager to give the window the focus and waits up to 10 s
# for it (xdotool's own --sync waits for ever); goes on either way.
activate() {
    timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
}

# program_ended [SECONDS]: waits up to SECONDS (30 unless told) for the program ($pid) to
# end and sets code to its exit code; fails naming the windows it still shows.
program_ended() {
    local _
    for _ in $(seq $((${1:-30} * 10))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end; its windows: $(shown_windows)"
    code=0
    wait "$pid" || code=$?
    pid=
}
