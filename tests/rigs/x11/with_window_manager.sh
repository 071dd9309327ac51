#!/usr/bin/env bash
# Runs a command on the X display of xvfb-run with a window manager, so that clicks and
# close requests go the way they go on a desktop: with_window_manager.sh COMMAND...
set -euo pipefail
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true' EXIT
# Waits for the window manager to take over the screen: on a loaded machine (the sanitizer
# build) openbox has taken more than 5 s, and a rig that went on without it saw no
# _NET_ACTIVE_WINDOW.  Where it never comes, the command runs without it, as the rigs that need
# no window manager can.
for _ in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
"$@"
