#!/usr/bin/env bash
# scripts/long-command-memory.sh [BUILD] [MB]: prints the peak memory (maximum resident set, as
# /usr/bin/time -f %M reports it) of Kestrune with one stored command of MB megabytes (default
# 200), in each place a long command goes:
#  - run from the add-on's menu (scripted user: choose it in the menu);
#  - loaded into the editor with the scripted display (the transcript written to a file);
#  - loaded into the editor on the desktop, Qt's offscreen platform, with the desktop player;
#  - loaded into the editor on the terminal, in a tmux pane, with keys typed as a user would.
# Each figure is printed beside the command's size and their ratio. BUILD defaults to ./build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Its programs get a home, XDG folders and a session bus of their own (scripts/hermetic.sh).
[ -n "${KIT_HERMETIC:-}" ] || exec "$root/scripts/hermetic.sh" bash "$0" "$@"
build=$(cd "${1:-$root/build}" && pwd)
mb=${2:-200}
bin=$build/bin
work=$(mktemp -d)
export LANG=C.UTF-8
trap 'tmux -S "$work/tmux" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

settings=$work/settings
mkdir -p "$settings/Ovelsted-Kestrune"
# A command the shell reads to its end without keeping it: a comment after "true".
{
    printf 'true #'
    head -c $((mb * 1024 * 1024)) /dev/zero | tr '\0' x
} >"$settings/Ovelsted-Kestrune/big"
size_kb=$(($(stat -c %s "$settings/Ovelsted-Kestrune/big") / 1024))
touch "$work/selected"

report() {
    local label=$1 peak_kb=$2
    awk -v label="$label" -v peak="$peak_kb" -v size="$size_kb" 'BEGIN {
        printf "%-44s %6.0f MB  (%.2f times the command)\n", label, peak / 1024, peak / size }'
}

# peak LABEL ENV... -- COMMAND...: runs COMMAND without a screen or a terminal of its own.
peak() {
    local label=$1
    shift
    local vars=()
    while [ "$1" != -- ]; do
        vars+=("$1")
        shift
    done
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u UI_SCRIPT -u UI_DESKTOP_SCRIPT -u UI_TERMINAL -u UI_TERMINAL_SCRIPT \
        XDG_CONFIG_HOME="$settings" "${vars[@]}" \
        /usr/bin/time -f %M -o "$work/peak" "$@" </dev/null >/dev/null 2>"$work/stderr" ||
        { echo "$label: failed:" >&2; tail -c 2000 "$work/stderr" >&2; return 1; }
    report "$label" "$(tail -n 1 "$work/peak")"
}

echo "one stored command of $mb MB ($size_kb KiB)"

printf 'menu "big"\n' >"$work/menu.script"
peak "run from the add-on's menu (scripted)" UI_SCRIPT="$work/menu.script" \
    UI_TRANSCRIPT="$work/menu.transcript" -- "$bin/run-addon" "$bin/Kestrune" "$work/selected"

printf 'choose "Kestrune" "Commands" "big"\nclose "Kestrune"\n' >"$work/editor.script"
peak "loaded in the editor (scripted)" UI_SCRIPT="$work/editor.script" \
    UI_TRANSCRIPT="$work/editor.transcript" -- "$bin/Kestrune"

if [ -e "$build/platform/libkits_qt_player.so" ]; then
    peak "loaded in the editor (desktop, offscreen)" QT_QPA_PLATFORM=offscreen \
        UI_DESKTOP_SCRIPT="$work/editor.script" UI_TRANSCRIPT="$work/desktop.transcript" \
        -- "$bin/Kestrune"
fi

if command -v tmux >/dev/null && [ -e "$build/platform/libkits_terminal.so" ]; then
    # The editor opens with the text field in front; Up goes to the Commands field, Down opens
    # its list, "b" picks the command, Enter loads it, ^C closes the window once the field shows
    # the command (from its start).
    tmux -u -f /dev/null -S "$work/tmux" new-session -d -x 80 -y 24 \
        "env -u DISPLAY -u WAYLAND_DISPLAY -u UI_SCRIPT -u UI_DESKTOP_SCRIPT \
            XDG_CONFIG_HOME='$settings' /usr/bin/time -f %M -o '$work/terminal.peak' \
            '$bin/Kestrune' >/dev/null 2>'$work/terminal.stderr'; touch '$work/done'; sleep 600"
    wait_for() {
        for _ in $(seq 600); do
            tmux -S "$work/tmux" capture-pane -p | grep -q -- "$1" && return 0
            sleep 0.1
        done
        echo "terminal: \"$1\" never showed:" >&2
        tmux -S "$work/tmux" capture-pane -p >&2
        return 1
    }
    wait_for "Commands"
    tmux -S "$work/tmux" send-keys Up Down
    wait_for "big"
    tmux -S "$work/tmux" send-keys b Enter
    wait_for "\[true #xxxxxxxx"
    tmux -S "$work/tmux" send-keys C-c
    for _ in $(seq 600); do
        [ -e "$work/done" ] && break
        sleep 0.1
    done
    report "loaded in the editor (terminal, tmux)" "$(tail -n 1 "$work/terminal.peak")"
fi
