#!/usr/bin/env bash
# Runs a command on the X display of xvfb-run with a window manager, so that clicks and
# close requests go the way they go on a desktop: with_window_manager.sh COMMAND...
set -euo pipefail
log=$(mktemp)
wm=
trap 'if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; fi; rm -f "$log"' EXIT

# Waits up to a minute for the window manager to take over the screen: on a loaded machine
# (the sanitizer build) openbox has taken more than 5 s.  An openbox that ended before it
# took over is started again, twice at most.
managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for attempt in 1 2 3; do
    openbox --sm-disable >>"$log" 2>&1 &
    wm=$!
    for _ in $(seq 600); do
        managed && break 2
        kill -0 "$wm" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$wm" 2>/dev/null; then
        break  # still starting after a minute: no point in a second one
    fi
    echo "with_window_manager: openbox ended before it managed the screen (try $attempt)" >&2
    wm=
done
if ! managed; then
    # The rigs that need no window manager run on; the others fail on what they miss, and
    # what openbox said tells why it never came.
    echo "with_window_manager: no window manager on $DISPLAY; openbox said:" >&2
    sed 's/^/  /' "$log" >&2
fi
"$@"
