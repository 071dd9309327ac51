#!/usr/bin/env bash
# The running program's memory stays its own, checked from outside on the real executable:
# started by an ordinary user from a shell that allows core files of any size, it is not
# dumpable (its /proc files belong to root), its core size limit is zero, a debugger of the
# same user cannot attach to it, and killed by SIGSEGV or SIGABRT it leaves no core file.
# (The shell raises the core size limit to its hard limit, unlimited unless the system says
# otherwise.)  Run inside xvfb-run, under x11/with_window_manager.sh: process_hardening_test.sh EXECUTABLE
set -euo pipefail
# shellcheck source=windows.sh
source "$(dirname "$0")/windows.sh"
# A program still running at exit is ended with SIGKILL, which it cannot catch.
rig_setup "$1" KILL
failed=0
check() {  # check CONDITION-COMMAND... -- MESSAGE: reports a failure and goes on
    local message=${*: -1}
    if ! "${@:1:$#-1}"; then
        echo "FAIL: $message" >&2
        failed=$((failed + 1))
    fi
}

# shellcheck source=windows.sh
source "$(dirname "$0")/windows.sh"

# Root may trace anything and ignores file modes: the program and the debugger run as the
# ordinary user nobody.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# A sanitizer build would catch the signals and exit; here they must end it as they end the
# released program.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_abort=0"
chmod 0755 "$tmp"
mkdir "$tmp/program" "$tmp/cwd"
cp "$exe" "$tmp/program/norteka"
: >"$tmp/program/key.mkf"
# A portable copy of the user's own: another user's key file, or one in a folder others may
# write, would not make the executable's folder the program folder.
chmod 0755 "$tmp/program"
chmod 0600 "$tmp/program/key.mkf"
chmod 0777 "$tmp/cwd"
export HOME=$tmp/cwd XDG_DATA_HOME=$tmp/cwd XDG_RUNTIME_DIR=$tmp/run
mkdir -m 0700 "$tmp/run"
if [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ]; then
    cp "$XAUTHORITY" "$tmp/Xauthority"
    export XAUTHORITY=$tmp/Xauthority
fi
if [ ${#as_user[@]} -gt 0 ]; then
    chown nobody:nogroup "$tmp/run" "${XAUTHORITY:-$tmp/run}" "$tmp/program" "$tmp/program/key.mkf"
fi

# Tries to attach to a process as a debugger does; prints "attached" or the error's name.
attach() {
    "${as_user[@]}" /usr/bin/python3 - "$1" <<'EOF'
import ctypes, errno, os, sys
libc = ctypes.CDLL(None, use_errno=True)
PTRACE_ATTACH, PTRACE_DETACH = 16, 17
pid = int(sys.argv[1])
if libc.ptrace(PTRACE_ATTACH, pid, None, None) == 0:
    os.waitpid(pid, 0x40000000)  # __WALL: the tracee has stopped
    libc.ptrace(PTRACE_DETACH, pid, None, None)
    print("attached")
else:
    print(errno.errorcode.get(ctypes.get_errno(), "?"))
EOF
}

checked=0
for signal in SEGV ABRT; do
    rm -f "$tmp/cwd"/core* "$tmp/program"/core*
    "${as_user[@]}" bash -c 'ulimit -c "$(ulimit -H -c)" && cd "$1" && exec "$2"' _ "$tmp/cwd" \
        "$tmp/program/norteka" &
    pid=$!
    window_of 'ノルテカ version 0.1' >/dev/null || fail "the main window did not appear"

    owner=$(stat -c %u "/proc/$pid/status")
    check [ "$owner" = 0 ] "dumpable: its /proc files belong to uid $owner, not to root"
    read -r soft hard < <(awk '/^Max core file size/ {print $5, $6}' "/proc/$pid/limits")
    check [ "$soft $hard" = "0 0" ] "core size limit $soft $hard"
    result=$(attach "$pid")
    check [ "$result" = EPERM ] "a debugger of the same user: $result"

    kill -"$signal" "$pid"
    code=0
    wait "$pid" || code=$?
    pid=
    [ "$code" -gt 128 ] || fail "SIG$signal did not end the program (exit code $code)"
    cores=$(find "$tmp" -name 'core*' -type f)
    check [ -z "$cores" ] "SIG$signal left a core file: $cores"
    checked=$((checked + 4))
done
echo "process hardening: $((checked - failed)) passed, $failed failed"
[ "$failed" = 0 ]
