#!/usr/bin/env bash
# Qt plugins and a qt.conf beside the real executable, each case once as the user's own and
# once as another user's: two ordinary users, one who runs the program and one who plants.
# Another user's plugin, in a shared folder (sticky, anyone may write) that holds the user's
# own copy of the program and key file, or in a plugin folder that others may write inside a
# folder of the user's, never loads, and neither does the plugin folder named by another
# user's qt.conf or qt6.conf there; the same plugin in a folder only the user may change does
# load (so the cases reach what Qt looks for).  Each kind of plugin Qt looks for beside the
# executable is asked for the way a desktop asks (XDG_CURRENT_DESKTOP=KDE for the platform
# theme, QT_STYLE_OVERRIDE, QT_IM_MODULE …); a plugin that loads appends its kind to a file.
# Runs as root (it acts as both users), inside xvfb-run, under x11/with_window_manager.sh:
#   planted_plugins_test.sh PLUGINS INSTALLED EXECUTABLE
# PLUGINS holds KIND/libplanted_KIND.so, INSTALLED is Qt's installed plugin folder.

# shellcheck disable=SC2016 # the inner shells expand their own arguments
set -euo pipefail
rigs=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=../x11/windows.sh
source "$rigs/x11/windows.sh"
plugins=$1 installed=$2
rig_setup "$3" KILL
[ "$(id -u)" -eq 0 ] || { echo "planted plugins: needs root, to act as two users"; exit 77; }

# Two ordinary users without accounts: ids that no account or group has.
ids=()
for id in $(seq 4200 4999); do
    getent passwd "$id" >/dev/null || getent group "$id" >/dev/null || ids+=("$id")
    [ ${#ids[@]} -lt 2 ] || break
done
user=${ids[0]} planter=${ids[1]}
as() {  # as UID COMMAND...
    local who=$1
    shift
    setpriv --reuid="$who" --regid="$who" --clear-groups "$@"
}

# Everything the two users use lies in $tmp, which both may reach.
chmod 0755 "$tmp"
mkdir "$tmp/plugins"
cp -r "$plugins"/. "$tmp/plugins"
chmod -R a+rX "$tmp/plugins"
cp "$exe" "$tmp/norteka"
chmod 0755 "$tmp/norteka"
mkdir -m 0700 "$tmp/home" "$tmp/run" "$tmp/markers"
if [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ]; then
    cp "$XAUTHORITY" "$tmp/Xauthority"
    export XAUTHORITY=$tmp/Xauthority
    chown "$user:$user" "$XAUTHORITY"
fi
chown "$user:$user" "$tmp/home" "$tmp/run" "$tmp/markers"

# program_folder NAME shared|own: a folder $tmp/NAME with the user's own copy of the
# executable and key file: root's and anyone may write it (sticky), or the user's alone.
program_folder() {
    folder=$tmp/$1
    mkdir "$folder"
    if [ "$2" = shared ]; then
        chmod 1777 "$folder"
    else
        chown "$user:$user" "$folder"
        chmod 0755 "$folder"
    fi
    as "$user" cp "$tmp/norteka" "$folder/norteka"
    as "$user" sh -c 'umask 077 && : >"$1"' _ "$folder/key.mkf"
}

# plant WHO KIND FOLDER: WHO puts the plugin of KIND into FOLDER/KIND, readable by all.
plant() {
    as "$1" sh -c 'umask 022 && mkdir -p "$3/$2" && cp "$1/$2/libplanted_$2.so" "$3/$2/"' _ \
        "$tmp/plugins" "$2" "$3"
}

# plugin_folder WHO NAME KIND: a plugin folder of WHO's for a qt.conf, $tmp/NAME, holding
# the plugin of KIND and, through a link, the installed platform plugins.
plugin_folder() {
    mkdir -m 0755 "$tmp/$2"
    chown "$1:$1" "$tmp/$2"
    plant "$1" "$3" "$tmp/$2"
    as "$1" ln -s "$installed/platforms" "$tmp/$2/platforms"
}

# The kinds of plugin Qt looks for beside the executable, and how each is asked for.
declare -A ask=(
    [platformthemes]="XDG_CURRENT_DESKTOP=KDE"
    [platforms]="QT_QPA_PLATFORM=planted;xcb"
    [styles]="QT_STYLE_OVERRIDE=breeze"
    [platforminputcontexts]="QT_IM_MODULE=uim"
    [accessible]="QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"
    [accessiblebridge]="QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"
)

failed=0
checked=0
# run_case NAME loads|stays-out KIND: starts $folder/norteka as the user, asking for KIND,
# waits for its main window, and checks whether the plugin of KIND loaded.
run_case() {
    local name=$1 expected=$2 kind=$3 marker=$tmp/markers/$1 loaded
    # shellcheck disable=SC2086 # the variables of the request, one word each
    (cd / && exec setpriv --reuid="$user" --regid="$user" --clear-groups env \
        HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" XDG_RUNTIME_DIR="$tmp/run" \
        PLANTED_PLUGIN_MARKER="$marker" ${ask[$kind]} "$folder/norteka") &
    pid=$!
    # By the time the main window shows, Qt has chosen the platform, the theme, the input
    # method, the style and the accessibility plugins.
    until [ -n "$(xdotool search --onlyvisible --name '^ノルテカ version 0.1$' 2>/dev/null)" ]; do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" || true
        pid=
        echo "FAIL: $name: the program ended before its main window showed" >&2
        failed=$((failed + 1))
        return
    fi
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    loaded=$(grep -cx "$kind" "$marker" 2>/dev/null || true)
    checked=$((checked + 1))
    if [ "$expected" = loads ] && [ "${loaded:-0}" = 0 ]; then
        echo "FAIL: $name: the user's own $kind plugin did not load" >&2
        failed=$((failed + 1))
    elif [ "$expected" = stays-out ] && [ "${loaded:-0}" != 0 ]; then
        echo "FAIL: $name: another user's $kind plugin ran as the user" >&2
        failed=$((failed + 1))
    else
        echo "ok: $name: $kind $expected"
    fi
}

for kind in "${!ask[@]}"; do
    # Another user's plugin folder in the shared folder beside the user's own program.
    program_folder "shared-$kind" shared
    plant "$planter" "$kind" "$folder"
    run_case "shared-$kind" stays-out "$kind"
    # The user's own, in a folder only the user may change.
    program_folder "own-$kind" own
    plant "$user" "$kind" "$folder"
    run_case "own-$kind" loads "$kind"
done

# In the user's own folder, a plugin folder of the user's that anyone may write, into which
# another user put a plugin.
program_folder open-plugin-folder own
as "$user" mkdir -m 0777 "$folder/platformthemes"
plant "$planter" platformthemes "$folder"
run_case open-plugin-folder stays-out platformthemes

# Another user's qt.conf or qt6.conf in the shared folder, naming a plugin folder of theirs.
plugin_folder "$planter" planters-plugins platformthemes
for conf in qt.conf qt6.conf; do
    program_folder "shared-$conf" shared
    as "$planter" sh -c 'umask 022 && printf "[Paths]\nPlugins=%s\n" "$1" >"$2"' _ \
        "$tmp/planters-plugins" "$folder/$conf"
    run_case "shared-$conf" stays-out platformthemes
done
# The user's own qt.conf in a folder only the user may change is read.
plugin_folder "$user" users-plugins platformthemes
program_folder own-qt.conf own
as "$user" sh -c 'umask 022 && printf "[Paths]\nPlugins=%s\n" "$1" >"$2"' _ \
    "$tmp/users-plugins" "$folder/qt.conf"
run_case own-qt.conf loads platformthemes

echo "planted plugins: $((checked - failed)) passed, $failed failed"
[ "$failed" = 0 ]
