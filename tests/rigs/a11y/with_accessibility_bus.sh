#!/usr/bin/env bash
# Runs a command with its own session bus and the accessibility bus on it, as a desktop
# session has them: with_accessibility_bus.sh COMMAND...
set -euo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${A11Y_PRIVATE_SESSION:-}" ]; then
    export A11Y_PRIVATE_SESSION=1
    exec dbus-run-session -- "$0" "$@"
fi
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "with_accessibility_bus: at-spi2-core is missing"; exit 77; }
"$launcher" --launch-immediately &
bus=$!
trap 'kill $bus 2>/dev/null || true' EXIT
sleep 1
"$@"
