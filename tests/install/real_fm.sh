# Sourced by the tests that drive a real file manager (tests/install/*_fm_test.sh). Each test
# installs the tree to a prefix of its own, makes the add-ons it needs (copies of Solvane whose
# command records what they are given), starts the file manager once under Xvfb, openbox and a
# D-Bus session of its own, and drives it: through the accessibility bus (fm_menu.py) where the
# toolkit puts its menus there, else with the keyboard. What the add-ons received is compared
# afterwards, and the menus are written to BUILD/screenshots.
#
# fm_test NAME BUILD PROGRAM...   the set-up: fails unless the programs are installed
# make_folders                    $folders/Awkward holding the names of $awkward (a test may set
#                                 it before), $folders/Empty, and Jpg (a.jpg), Upper (B.JPG)
#                                 and Txt (a.txt) for the patterns; sets $awkward_paths
# add_test_addons [conditions]    the recording add-ons: "Show_the selection" (show), $labels
#                                 (label0, label1, label2), "In tools" in the submenu Tools
#                                 (tools); with conditions also Photos (patterns=*.jpg) and
#                                 "Two or more" (count=multiple)
# add_recorder LABEL ID           an add-on LABEL that records its selection in $got/ID
# expect_got ID FOLDER [PATH...]  fails unless the add-on ID got the folder and these paths, in
#                                 any order (a file manager passes them in the order it shows)
# expect_conditions PREFIX        fails unless the menus read in $work/items-FOLDER offered
#                                 Photos (patterns=*.jpg) for a.jpg and B.JPG but not for a.txt,
#                                 and "Two or more" not for one file (PREFIX: the menu's path)
# import_user_actions NAME        keeps what the file manager NAME started ($work/record) as
#                                 $work/record.NAME, its fields in $runs, and imports NAME's
#                                 actions into Kestrune
# expect_same_runs NAME           fails unless Kestrune started the recording program
#                                 ($work/record) as the file manager NAME did
#                                 ($work/record.NAME)
# user_recorder                   prints the path of a program that records how it was started
#                                 (working folder and arguments) in $work/record, for the
#                                 file managers' own actions
# run_session FUNCTION [HELPER...] runs FUNCTION in the session, with the helpers below and
#                                 the test's own
#
# In the session: fm APP ... (fm_menu.py), wait_window CLASS, start_fm CLASS PROGRAM [ARG...]
# (its window in $window), select_all [APP TEXT], context_menu [KEY], background_menu WINDOW,
# goto FOLDER APP, shot NAME, wait_got ID, wait_runs N (until $work/record holds N starts),
# menu_from_end CLASS UP COMMAND... (for the menus that are not on the bus).
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"
real_fm_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

fm_test() {
    local name=$1
    build=$(cd "$2" && pwd)
    shift 2
    kit_xvfb_test "$name" 1024x768x24
    for tool in "$@" openbox xdotool dbus-run-session import setfattr /usr/bin/python3; do
        command -v "$tool" >/dev/null || fail "$tool is not installed (./test installs it)"
    done
    cmake --install "$build" --prefix "$work/prefix" >/dev/null
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
    export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_DIRS=/etc/xdg
    export XDG_DATA_DIRS=$work/prefix/share:/usr/local/share:/usr/share
    # The file managers' virtual file system stays local: no daemons, no FUSE mount that would
    # outlive the test.
    export GIO_USE_VFS=local GVFS_DISABLE_FUSE=1
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    menus=$work/prefix/bin/addon-menus
    "$menus" --all >/dev/null
    addons=$("$menus" --print-folder)
    got=$work/got
    mkdir -p "$got" "$build/screenshots"
    export work got build menus addons real_fm_dir
}

awkward=("two words" "it's \"quoted\"" '$HOME and `date`' 'back\slash' '100% done' $'line\nbreak'
         '-dash')
labels=("Tab_under & amp" "50% %%" "%f%F%u")

make_folders() {
    export folders=$HOME/Folders
    mkdir -p "$folders/Awkward" "$folders/Empty" "$folders/Jpg" "$folders/Upper" "$folders/Txt"
    awkward_paths=()
    local name
    for name in "${awkward[@]}"; do
        : >"$folders/Awkward/$name"
        awkward_paths+=("$folders/Awkward/$name")
    done
    : >"$folders/Jpg/a.jpg"
    : >"$folders/Upper/B.JPG"
    : >"$folders/Txt/a.txt"
}

add_test_addons() {
    add_recorder "Show_the selection" show
    local i
    for i in "${!labels[@]}"; do add_recorder "${labels[$i]}" "label$i"; done
    add_recorder "In tools" tools
    "$menus" --set "In tools" submenu=Tools >/dev/null
    [ "${1:-}" = conditions ] || return 0
    add_recorder Photos photos
    "$menus" --set Photos 'patterns=*.jpg' >/dev/null
    add_recorder "Two or more" two
    "$menus" --set "Two or more" count=multiple >/dev/null
}

add_recorder() {
    local label=$1 id=$2
    cp -a "$addons/Solvane" "$addons/$label"
    # The folder, then each path, each ended by NUL; the file appears once it is whole.
    local command="{ printf '%s\\0' \$\$\$folderpath\$\$\$; for f in \$\$\$filepathlist\$\$\$; do"
    command+=" printf '%s\\0' \"\$f\"; done; } > '$got/$id.part' && mv '$got/$id.part' '$got/$id'"
    # As bytes, so that setfattr reads no escapes in it.
    setfattr -n user.sv:command -v "0x$(printf 'CSTR%s' "$command" | od -An -tx1 | tr -d ' \n')" \
        "$addons/$label"
}

expect_got() {
    local id=$1 folder=$2
    shift 2
    [ -e "$got/$id" ] || fail "the add-on $id did not run"
    local fields
    mapfile -d '' fields <"$got/$id"
    { printf '%s\0' "${fields[0]}"; printf '%s\0' "${fields[@]:1}" | sort -z; } >"$work/received"
    { printf '%s\0' "$folder"; printf '%s\0' "$@" | sort -z; } >"$work/expected"
    cmp -s "$work/received" "$work/expected" ||
        fail "the add-on $id got $(tr '\0' '|' <"$work/received") instead of $(tr '\0' '|' <"$work/expected")"
}

expect_conditions() {
    local prefix=$1
    grep -qxF "${prefix}Photos" "$work/items-Jpg" || fail "patterns=*.jpg: no entry for a.jpg"
    grep -qxF "${prefix}Photos" "$work/items-Upper" || fail "patterns=*.jpg: no entry for B.JPG"
    ! grep -qxF "${prefix}Photos" "$work/items-Txt" || fail "patterns=*.jpg: an entry for a.txt"
    ! grep -qxF "${prefix}Two or more" "$work/items-Jpg" || fail "count=multiple: an entry for one file"
}

import_user_actions() {
    [ -e "$work/record" ] || fail "the user's actions did not run in $1"
    mv "$work/record" "$work/record.$1"
    mapfile -d '' runs <"$work/record.$1"
    "$menus" --import --file-manager "$1" >"$work/import.log" || fail "$(cat "$work/import.log")"
}

expect_same_runs() {
    cmp -s "$work/record" "$work/record.$1" ||
        fail "Kestrune ran $(tr '\0' '|' <"$work/record") where $1 ran $(tr '\0' '|' <"$work/record.$1")"
}

user_recorder() {
    local program=$work/record-program
    if [ ! -x "$program" ]; then
        printf '#!/bin/sh\nprintf "%%s\\0" "$#" "$(pwd)" "$@" >>"%s"\n' "$work/record" >"$program"
        chmod +x "$program"
    fi
    echo "$program"
}

# Chooses the imported command NAME from Kestrune's menu (the scripted user) on the paths;
# what it starts is recorded in $work/record, as by the file manager.
run_imported() {
    local name=$1
    shift
    local quoted=${name//\\/\\\\}
    printf 'menu "%s"\n' "${quoted//\"/\\\"}" >"$work/script"
    UI_SCRIPT=$work/script UI_TRANSCRIPT=$work/transcript \
        "$work/prefix/bin/run-addon" "$work/prefix/bin/Kestrune" -- "$@" >/dev/null ||
        fail "Kestrune's command $name did not run: $(cat "$work/transcript")"
}

# In the session.
fm() { /usr/bin/python3 "$real_fm_dir/fm_menu.py" "$@"; }

wait_window() {
    local window
    window=$(timeout 30 xdotool search --sync --onlyvisible --class "$1" | head -1)
    [ -n "$window" ] || { echo "no $1 window" >&2; return 1; }
    xdotool windowfocus --sync "$window"
    echo "$window"
}

# Starts the file manager PROGRAM with its ARGs (its output in $work/PROGRAM.log), waits until it
# is on the accessibility bus under that name and its window of CLASS has the keys, and sets
# $window to that window.
start_fm() {
    local class=$1 program=$2
    shift
    "$@" >"$work/$program.log" 2>&1 &
    fm wait "$program" 30
    window=$(wait_window "$class")
}

# Selects everything; with APP, until the program says so (its status bar holds TEXT, by
# default "selected"): a file manager that is still reading the folder drops the keys.
select_all() {
    for _ in $(seq 10); do
        xdotool key ctrl+a
        [ -n "${1:-}" ] || return 0
        fm shows "$1" "${2:-selected}" 2 2>/dev/null && return 0
    done
    echo "$1 did not select everything" >&2
    return 1
}

context_menu() {
    xdotool key "${1:-shift+F10}"
}

background_menu() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + WIDTH - 60)) $((Y + HEIGHT - 90)) click 1
    sleep 0.3
    xdotool click 3
}

# Shows FOLDER in the program APP through its location bar, each step waiting for the program:
# the bar has the keys and holds exactly the folder (entered in one change: see fm_menu.py),
# the window is titled so.
goto() {
    for _ in $(seq 3); do
        xdotool key Escape key Escape key ctrl+l
        fm enter "$2" "$1" 5 || continue
        xdotool key Return
        fm titled "$2" "$(basename "$1")" 5 && return 0
    done
    echo "$2 did not show $1" >&2
    return 1
}

shot() { import -window root "$build/screenshots/$1.png"; }

# Waits until the add-on ID has run; its record is then kept as $got/ID.AS, so that the add-on
# may run again.
wait_got() {
    for _ in $(seq 150); do
        if [ -e "$got/$1" ]; then
            [ -z "${2:-}" ] || mv "$got/$1" "$got/$1.$2"
            return 0
        fi
        sleep 0.1
    done
    echo "the add-on $1 did not run" >&2
    return 1
}

# Opens a menu with COMMAND... (a key, a click) and goes UP items from its end, where the
# toolkit's menus are not on the accessibility bus (Qt 5's): the menu is there once the
# program has a window more; keys sent before would go to the files. With $picture set, takes
# the menu's picture under that name.
menu_from_end() {
    local class=$1 up=$2 windows
    shift 2
    windows=$(xdotool search --onlyvisible --class "$class" | wc -l)
    "$@"
    for _ in $(seq 150); do
        [ "$(xdotool search --onlyvisible --class "$class" | wc -l)" -gt "$windows" ] && break
        sleep 0.1
    done
    [ "$(xdotool search --onlyvisible --class "$class" | wc -l)" -gt "$windows" ] ||
        { echo "no menu of $class opened ($*)" >&2; return 1; }
    for _ in $(seq "$up"); do xdotool key Up; done
    [ -z "${picture:-}" ] || shot "$picture"
}

# How many starts $work/record holds.
count_runs() {
    local fields n=0 at=0
    [ -e "$work/record" ] || { echo 0; return; }
    mapfile -d '' fields <"$work/record"
    while [ "$at" -lt "${#fields[@]}" ]; do
        at=$((at + 2 + fields[at]))
        n=$((n + 1))
    done
    echo "$n"
}

wait_runs() {
    for _ in $(seq 150); do
        [ "$(count_runs)" -ge "$1" ] && return 0
        sleep 0.1
    done
    echo "the user's action did not run (only $(count_runs) of $1 starts)" >&2
    return 1
}

run_session() {
    local function=$1
    export -f fm wait_window start_fm select_all context_menu background_menu goto shot wait_got \
        count_runs wait_runs menu_from_end "$@"
    # The accessibility bus is up before the file manager starts, so that every toolkit finds
    # it (Qt looks only once).
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 dbus-run-session ${KIT_BUS_CONFIG:+--config-file="$KIT_BUS_CONFIG"} -- bash -c "
        set -euo pipefail
        openbox >/dev/null 2>&1 &
        /usr/bin/python3 '$real_fm_dir/fm_menu.py' wait none 0 2>/dev/null || true
        $function" 2>"$work/session.log" && return 0
    # The whole log stays for a look; the message has its last lines but the daemons' chatter.
    mkdir -p "$build/Testing/Temporary"
    cp "$work/session.log" "$build/Testing/Temporary/$KIT_TEST_NAME-session.log"
    fail "could not be driven (the log: $build/Testing/Temporary/$KIT_TEST_NAME-session.log):
$(grep -v -e dbus-daemon -e WARNING -e '^ *$' "$work/session.log" | tail -6)"
}
