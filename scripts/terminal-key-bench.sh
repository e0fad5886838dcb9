#!/usr/bin/env bash
# scripts/terminal-key-bench.sh [BUILD] [MB] [KEYS]: what one key typed into the terminal
# editor's text field costs, with a loaded command of 10 bytes and of MB megabytes (default
# 50): the CPU time of the program (all its threads) per key, from the key to the field on
# screen, over KEYS keys (default 20) typed one at a time at the command's end, and the
# program's peak memory (maximum resident set) after loading the command and after the keys.
# Then the same commands' Preview in the add-on's editor: the CPU time until its alert is on
# screen, per key that scrolls a long one (End and Home, KEYS in all), and the peak memory.
# Kestrune's editor runs in a tmux pane of 80x24, as a user would have it. BUILD defaults to
# ./build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
mb=${2:-50}
keys=${3:-20}
bin=$build/bin
work=$(mktemp -d)
export LANG=C.UTF-8
tmux_() { tmux -u -f /dev/null -S "$work/tmux" "$@"; }
pid=""
# The program ends on the hang-up and stores its window's position on the way out: it is waited
# for before its folders go.
end_program() {
    tmux_ kill-server 2>/dev/null || true
    local _
    for _ in $(seq 300); do
        [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || break
        sleep 0.01
    done
}
trap 'end_program; rm -rf "$work"' EXIT

mkdir -p "$work/settings/Ovelsted-Kestrune" "$work/home"
printf 'echo 1234' >"$work/settings/Ovelsted-Kestrune/small"
{
    printf 'true #'
    head -c $((mb * 1024 * 1024)) /dev/zero | tr '\0' x
} >"$work/settings/Ovelsted-Kestrune/big"

wait_for() {
    local _
    for _ in $(seq 3000); do
        tmux_ capture-pane -p | grep -qF -- "$1" && return 0
        sleep 0.01
    done
    echo "terminal key bench: \"$1\" never showed:" >&2
    tmux_ capture-pane -p >&2
    return 1
}
wait_gone() {
    local _
    for _ in $(seq 3000); do
        tmux_ capture-pane -p | grep -qF -- "$1" || return 0
        sleep 0.01
    done
    echo "terminal key bench: \"$1\" never went" >&2
    return 1
}

# The CPU time of every thread of the process so far, in nanoseconds.
cpu_ns() {
    local total=0 task
    for task in /proc/"$1"/task/*; do
        total=$((total + $(cut -d' ' -f1 "$task/schedstat")))
    done
    echo "$total"
}

peak_mb() { awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' /proc/"$1"/status; }

# start PROGRAM...: runs it in a fresh pane, as the user of the bench's folders; sets pid.
start() {
    local line="cd '$work' && exec env -u DISPLAY -u WAYLAND_DISPLAY -u UI_SCRIPT"
    line+=" -u UI_DESKTOP_SCRIPT -u UI_TERMINAL HOME='$work/home'"
    line+=" XDG_CONFIG_HOME='$work/settings'"
    local arg
    for arg in "$@"; do line+=" '$arg'"; done
    tmux_ new-session -d -x 80 -y 24 "$line >/dev/null 2>'$work/err'"
    pid=$(tmux_ display-message -p -t 0 '#{pane_pid}')
}

# load NAME: in the editor, with the focus on its Commands field, opens its list, filters it by
# the name and chooses; waits for the command in the text field.
load() {
    tmux_ send-keys -t 0 Space
    wait_for "✓ New"
    tmux_ send-keys -t 0 -l "$1"
    tmux_ send-keys -t 0 Enter
    wait_for "[$(head -c 6 "$work/settings/Ovelsted-Kestrune/$1")"
}

# measure NAME: loads the command NAME into the editor, types the keys, prints a line.
measure() {
    local name=$1 size
    size=$(stat -c %s "$work/settings/Ovelsted-Kestrune/$name")
    start "$bin/Kestrune"
    wait_for "[  Save  ]"
    # Up to the Commands field and the command loaded; Tab to the text field and End to the
    # command's end.
    tmux_ send-keys -t 0 Up
    load "$name"
    tmux_ send-keys -t 0 Tab End
    local shown loaded before after letters=abcdefghijklmnopqrstuvwxyz i
    # The end of the field's text, as the field shows it with the cursor after it.
    shown=$(tail -c 4 "$work/settings/Ovelsted-Kestrune/$name")
    wait_for "$shown"
    loaded=$(peak_mb "$pid")
    before=$(cpu_ns "$pid")
    for ((i = 0; i < keys; i++)); do
        local letter=${letters:$((i % 26)):1}
        shown=${shown:1}$letter
        tmux_ send-keys -t 0 -l "$letter"
        wait_for "$shown"
    done
    after=$(cpu_ns "$pid")
    awk -v name="$name" -v size="$size" -v ns=$((after - before)) -v keys="$keys" \
        -v loaded="$loaded" -v peak="$(peak_mb "$pid")" 'BEGIN {
        printf "%-6s command of %10d bytes: %8.3f ms CPU per key (%d keys); peak memory %5d MB loaded, %5d MB after the keys\n",
            name, size, ns / keys / 1e6, keys, loaded, peak }'
    end_program
}

# preview NAME: loads the command NAME into the add-on's editor, shows its Preview, scrolls the
# alert to its end and back, prints a line.
preview() {
    local name=$1 size before shown after i
    size=$(stat -c %s "$work/settings/Ovelsted-Kestrune/$name")
    start "$bin/run-addon" "$bin/Kestrune" "$work/home"
    wait_for "Edit…"
    tmux_ send-keys -t 0 End Enter
    wait_for "[<Run>]"
    tmux_ send-keys -t 0 BTab
    load "$name"
    before=$(cpu_ns "$pid")
    tmux_ send-keys -t 0 Tab Tab Tab Tab Tab Space
    wait_for "This is how"
    shown=$(cpu_ns "$pid")
    local scrolled=""
    # Only a text longer than the screen scrolls.
    if tmux_ capture-pane -p | grep -qF "▼"; then
        for ((i = 0; i < keys; i += 2)); do
            tmux_ send-keys -t 0 End
            wait_gone "This is how"
            tmux_ send-keys -t 0 Home
            wait_for "This is how"
        done
        after=$(cpu_ns "$pid")
        scrolled=$(awk -v ns=$((after - shown)) -v keys="$i" 'BEGIN {
            printf ", %8.3f ms per key that scrolls it (%d keys)", ns / keys / 1e6, keys }')
    fi
    awk -v name="$name" -v size="$size" -v show=$((shown - before)) -v scrolled="$scrolled" \
        -v peak="$(peak_mb "$pid")" 'BEGIN {
        printf "%-6s preview of %10d bytes: %8.3f ms CPU to the alert%s; peak memory %5d MB\n",
            name, size, show / 1e6, scrolled, peak }'
    end_program
}

measure small
measure big
preview small
preview big
