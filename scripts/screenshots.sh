#!/usr/bin/env bash
# scripts/screenshots.sh [BUILD]: runs every window of both programs, the add-on's pop-up menu
# and an alert on a virtual X server (Xvfb, installed when missing) with a window manager
# (openbox, when it is there) and writes one PNG of each to BUILD/screenshots (BUILD defaults
# to ./build): also a menu of 500 commands, an editor made taller, a Preview of 400 files, the
# editor in a dark style (-style Adwaita-Dark, when adwaita-qt6 is there) and at scale 2. The
# desktop player (docs/desktop.md) brings each scene up; the screen is taken once the
# transcript shows it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Its programs get a home, XDG folders and a session bus of their own (scripts/hermetic.sh).
[ -n "${KIT_HERMETIC:-}" ] || exec "$root/scripts/hermetic.sh" bash "$0" "$@"
build=$(cd "${1:-$root/build}" && pwd)
out=$build/screenshots
bin=$build/bin

need() { # package, then the command it brings
    command -v "$2" >/dev/null 2>&1 && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing $1" >&2
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get install -y --no-install-recommends "$1" >&2 ||
        { $sudo apt-get update >&2 && $sudo apt-get install -y --no-install-recommends "$1" >&2; }
}
need xvfb Xvfb
need x11-apps xwd
need imagemagick convert

source "$root/scripts/xvfb.sh"
work=$(mktemp -d)
KIT_XVFB=""
cleanup() {
    [ -z "${KIT_WM:-}" ] || kill "$KIT_WM" 2>/dev/null || true
    if [ -n "$KIT_XVFB" ]; then
        kill "$KIT_XVFB" 2>/dev/null || true
        wait "$KIT_XVFB" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
kit_start_xvfb "$work" 1024x768x24 || { echo "screenshots: Xvfb did not start" >&2; exit 1; }
KIT_WM=""
if command -v openbox >/dev/null 2>&1; then
    openbox >"$work/openbox.log" 2>&1 &
    KIT_WM=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
        sleep 0.05
    done
fi
mkdir -p "$out"

# shot NAME MARKER SCRIPT -- COMMAND...: runs COMMAND with the desktop player playing SCRIPT
# (one action a line), waits until a transcript line starts with MARKER, then takes the screen.
# $keys, when set, are typed (xdotool) before the screen is taken; $settings names the settings
# to start with (default: $work/settings).
shot() {
    local name=$1 marker=$2 script=$3
    shift 4
    local dir="$work/$name"
    mkdir -p "$dir/files"
    cp -r "${settings:-$work/settings}" "$dir/settings"
    # The last action waits for a window that never comes, which keeps the scene up.
    printf '%s\nwindow "(screenshot taken)"\n' "$script" >"$dir/script"
    : >"$dir/transcript"
    (cd "$dir/files" && XDG_CONFIG_HOME="$dir/settings" UI_SCRIPT= \
        UI_DESKTOP_SCRIPT="$dir/script" UI_TRANSCRIPT="$dir/transcript" UI_TIMEOUT=30 \
        exec "$@" >"$dir/out" 2>&1) &
    local program=$!
    local ready=""
    for _ in $(seq 200); do
        if grep -q "^$marker" "$dir/transcript"; then ready=yes; break; fi
        kill -0 "$program" 2>/dev/null || break
        sleep 0.05
    done
    if [ -n "$ready" ]; then
        sleep 0.6 # painted
        if [ -n "${keys:-}" ]; then
            # shellcheck disable=SC2086 # one key a word
            xdotool key $keys
            sleep 0.4
        fi
        # Taken again while the screen is still empty (a window not yet mapped or painted).
        for _ in $(seq 20); do
            xwd -root -silent -display "$DISPLAY" | convert xwd:- -trim +repage \
                -bordercolor black -border 12 "$out/$name.png" 2>/dev/null
            [ "$(identify -format %w "$out/$name.png")" -gt 100 ] && break
            sleep 0.2
        done
        echo "screenshots: $out/$name.png" >&2
    else
        echo "screenshots: $name did not come up; transcript:" >&2
        cat "$dir/transcript" "$dir/out" >&2
    fi
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    [ -n "$ready" ]
}

# Settings with a few commands, as a user would have them.
mkdir -p "$work/settings/Ovelsted-Kestrune"
printf 'ls -l $$$filenamelist$$$' >"$work/settings/Ovelsted-Kestrune/long listing"
printf 'du -sh $$$filepathlist$$$' >"$work/settings/Ovelsted-Kestrune/disk usage"
printf 'xdg-open $$$folderpath$$$' >"$work/settings/Ovelsted-Kestrune/open folder"
touch "$work/report.txt" "$work/notes.md"
cp -a "$bin/Solvane" "$work/Tidy up"
setfattr -n user.sv:command -v "CSTRrm -f *.o" "$work/Tidy up" 2>/dev/null || true

failed=0
shot kestrune-editor '> choose' \
    'choose "Kestrune" "Commands" "long listing"' -- "$bin/Kestrune" || failed=1
shot kestrune-save-as 'show "Save As' \
    "$(printf 'move "Kestrune" 40 40\ntype "Kestrune" #1 "wc -l $$$filenamelist$$$"\npress "Kestrune" "Save"')" \
    -- "$bin/Kestrune" || failed=1
shot kestrune-menu 'menu ' '' -- "$bin/run-addon" "$bin/Kestrune" "$work/report.txt" \
    "$work/notes.md" || failed=1
shot kestrune-addon-editor '> choose' \
    "$(printf 'menu "Edit…"\nchoose "Kestrune" "Commands" "disk usage"')" \
    -- "$bin/run-addon" "$bin/Kestrune" "$work/report.txt" "$work/notes.md" || failed=1
shot kestrune-preview-alert 'alert ' \
    "$(printf 'menu "Edit…"\nchoose "Kestrune" "Commands" "long listing"\npress "Kestrune" "Preview"')" \
    -- "$bin/run-addon" "$bin/Kestrune" "$work/report.txt" "$work/notes.md" || failed=1
shot solvane '> window' 'window "Tidy up"' -- "$work/Tidy up" || failed=1

# A library of 500 commands: the menu scrolls and stays on the screen; Up selects "Edit…".
mkdir -p "$work/many/Ovelsted-Kestrune"
for i in $(seq 500); do
    printf 'echo %s' "$i" >"$work/many/Ovelsted-Kestrune/Command number $i"
done
settings=$work/many keys=Up shot kestrune-menu-500 'menu ' '' \
    -- "$bin/run-addon" "$bin/Kestrune" "$work/report.txt" || failed=1
# Taller than it needs to be: the buttons keep their height.
shot kestrune-editor-tall '> resize' \
    "$(printf 'choose "Kestrune" "Commands" "disk usage"\nresize "Kestrune" 699 499')" \
    -- "$bin/Kestrune" || failed=1
# A Preview of 400 files scrolls; no path is broken at a line's end.
mkdir -p "$work/selection"
for i in $(seq 400); do : >"$work/selection/holiday photo $i.jpg"; done
shot kestrune-preview-400 'alert ' \
    "$(printf 'menu "Edit…"\nchoose "Kestrune" "Commands" "disk usage"\npress "Kestrune" "Preview"')" \
    -- "$bin/run-addon" "$bin/Kestrune" "$work/selection"/*.jpg || failed=1
# Qt's own options reach Qt: a dark style, when one is installed, and a scale of 2.
if [ -n "$(find /usr/lib -path '*qt6/plugins/styles/*adwaita*' 2>/dev/null | head -1)" ]; then
    shot kestrune-editor-dark '> choose' 'choose "Kestrune" "Commands" "long listing"' \
        -- "$bin/Kestrune" -style Adwaita-Dark || failed=1
fi
QT_SCALE_FACTOR=2 shot kestrune-editor-scale-2 '> choose' \
    'choose "Kestrune" "Commands" "long listing"' -- "$bin/Kestrune" || failed=1
exit $failed
