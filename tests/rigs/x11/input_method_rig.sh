#!/usr/bin/env bash
# Runs a command with a Japanese input method (fcitx5 + Mozc) on the X display of xvfb-run,
# with a window manager: input_method_rig.sh COMMAND...
# Mozc refuses to run as root, so when started as root the input method, the window manager
# and the command run as the ordinary user nobody.  They get a private home, config, data,
# cache and runtime folder and a private session bus.  The window manager starts without
# XMODIFIERS: as a client of the input method it would hang when fcitx5 stops.  Tests of
# the desktop's file dialog use it too, for the home and data folders of their own.
set -euo pipefail

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

tmp=$(mktemp -d)
home=$tmp/home
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    # fcitx5 starts mozc_server detached; it and anything else started here carry the
    # private runtime folder in their environment.
    for environ in /proc/[0-9]*/environ; do
        if grep -qzx "XDG_RUNTIME_DIR=$home/run" "$environ" 2>/dev/null; then
            pid=${environ#/proc/}
            kill "${pid%/environ}" 2>/dev/null || true
        fi
    done
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$home/.config/fcitx5" "$home/.local/share" "$home/.cache" "$home/run"
cat >"$home/.config/fcitx5/profile" <<'EOF'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=mozc

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=mozc
Layout=

[GroupOrder]
0=Default
EOF
if [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ]; then
    cp "$XAUTHORITY" "$home/.Xauthority"
    export XAUTHORITY=$home/.Xauthority
fi
chmod 0755 "$tmp"
chmod 0700 "$home/run"
if [ ${#as_user[@]} -gt 0 ]; then
    chown -R nobody:nogroup "$home"
fi

export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
export XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/run
unset XMODIFIERS QT_IM_MODULE GTK_IM_MODULE SESSION_MANAGER

"${as_user[@]}" dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 \
    >"$tmp/bus"
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$tmp/bus")
pids+=("$(sed -n 2p "$tmp/bus")")

"${as_user[@]}" openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

"${as_user[@]}" fcitx5 --disable=wayland,waylandim,notificationitem,kimpanel \
    >"$tmp/fcitx5.log" 2>&1 &
pids+=($!)
ready=
for _ in $(seq 100); do
    if "${as_user[@]}" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 \
        2>/dev/null | grep -q 'boolean true'; then
        ready=1
        break
    fi
    sleep 0.1
done
if [ -z "$ready" ]; then
    echo "fcitx5 did not start:" >&2
    cat "$tmp/fcitx5.log" >&2
    exit 1
fi

# Ended before the test's own time limit (RIG_TIME_LIMIT seconds, 100 unless set), so that
# the clean-up above still runs.
code=0
QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx QT_QPA_PLATFORM=xcb \
    timeout --kill-after=5 "${RIG_TIME_LIMIT:-100}" "${as_user[@]}" "$@" || code=$?
if [ "$code" -ne 0 ]; then
    echo "--- fcitx5 log" >&2
    cat "$tmp/fcitx5.log" >&2
fi
exit "$code"
