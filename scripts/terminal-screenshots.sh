#!/usr/bin/env bash
# scripts/terminal-screenshots.sh [BUILD]: brings up the add-on's menu (also with letters typed
# to filter it), both editors, the save-as dialog and an alert on the terminal display, each in
# a tmux pane of 80x24, and both editors in a pane of 40x20, and writes what the screen shows to
# BUILD/screenshots/terminal-NAME.txt, and a picture of it (with reverse video, bold and
# underline) to terminal-NAME.png. BUILD defaults to ./build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Its programs get a home, XDG folders and a session bus of their own (scripts/hermetic.sh).
[ -n "${KIT_HERMETIC:-}" ] || exec "$root/scripts/hermetic.sh" bash "$0" "$@"
build=$(cd "${1:-$root/build}" && pwd)
out=$build/screenshots
bin=$build/bin
for tool in tmux convert; do
    command -v "$tool" >/dev/null || { echo "terminal screenshots: $tool is missing" >&2; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d)
socket=""
export LANG=C.UTF-8
tmux_() { tmux -u -f /dev/null -S "$socket" "$@"; }
# Ends the scene on the tmux server at socket. Its program ends on the hang-up and stores its
# windows' positions on the way out: it is waited for, so that nothing writes into the work
# folder after that is gone.
end_scene() {
    local socket=$1 session _
    session=$(tmux -S "$socket" display-message -p -t 0 '#{pane_pid}' 2>/dev/null) || session=""
    tmux -S "$socket" kill-server 2>/dev/null || true
    [ -n "$session" ] || return 0
    for _ in $(seq 200); do
        pgrep -s "$session" >/dev/null || return 0
        sleep 0.05
    done
}
cleanup() {
    local server
    for server in "$work"/tmux-*; do
        [ -S "$server" ] && end_scene "$server"
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Settings with a few commands, as a user would have them.
mkdir -p "$work/settings/Ovelsted-Kestrune" "$work/files"
printf 'ls -l $$$filenamelist$$$' >"$work/settings/Ovelsted-Kestrune/long listing"
printf 'du -sh $$$filepathlist$$$' >"$work/settings/Ovelsted-Kestrune/disk usage"
printf 'xdg-open $$$folderpath$$$' >"$work/settings/Ovelsted-Kestrune/open folder"
touch "$work/files/report.txt" "$work/files/notes.md"
cp -a "$bin/Solvane" "$work/files/Tidy up"
setfattr -n user.sv:command -v "CSTRrm -f *.o" "$work/files/Tidy up" 2>/dev/null || true

# shot NAME COLSxROWS MARKER KEYS -- COMMAND...: runs COMMAND in a fresh pane of that size,
# sends KEYS (tmux key names, blank-separated; a step "=TEXT" waits until TEXT is on screen),
# waits for the screen to show the marker (a fixed text), and takes the screen.
shot() {
    local name=$1 size=$2 marker=$3 keys=$4
    local cols=${size%x*} rows=${size#*x}
    shift 5
    local line="cd '$work/files' && XDG_CONFIG_HOME='$work/settings' UI_SCRIPT= DISPLAY="
    local arg
    for arg in "$@"; do line+=" '$arg'"; done
    # A server of its own for each scene.
    socket=$work/tmux-$name
    tmux_ new-session -d -x "$cols" -y "$rows" "$line 2>'$work/$name.err'; sleep 600"
    wait_for() {
        local _
        for _ in $(seq 200); do
            tmux_ capture-pane -p 2>/dev/null | grep -qF -- "$1" && return 0
            sleep 0.05
        done
        echo "terminal screenshots: $name never showed \"$1\":" >&2
        tmux_ capture-pane -p >&2
        cat "$work/$name.err" >&2
        return 1
    }
    local step
    for step in $keys; do
        if [ "${step:0:1}" = "=" ]; then
            wait_for "${step:1}" || return 1
        else
            tmux_ send-keys -t 0 "$step"
        fi
    done
    wait_for "$marker" || return 1
    tmux_ capture-pane -p >"$out/terminal-$name.txt"
    tmux_ capture-pane -p -e |
        /usr/bin/python3 "$root/scripts/render-terminal.py" "$cols" "$rows" >"$work/$name.mvg"
    convert "mvg:$work/$name.mvg" "$out/terminal-$name.png"
    end_scene "$socket"
    echo "screenshots: $out/terminal-$name.txt, .png" >&2
}

failed=0
shot menu 80x24 'Edit…' '' -- "$bin/run-addon" "$bin/Kestrune" report.txt notes.md || failed=1
shot menu-filter 80x24 '> l ' '=Edit… l' \
    -- "$bin/run-addon" "$bin/Kestrune" report.txt notes.md || failed=1
shot kestrune-editor 80x24 '[ls -l' '=Commands BTab Space =✓ l Enter' \
    -- "$bin/Kestrune" || failed=1
shot kestrune-addon-editor 80x24 '[du -sh' '=Edit… End Enter =[<Run>] BTab Space =✓ d Enter' \
    -- "$bin/run-addon" "$bin/Kestrune" report.txt notes.md || failed=1
shot kestrune-save-as 80x24 'Save As...' '=Commands w c Space - l Tab Tab Tab Space' \
    -- "$bin/Kestrune" || failed=1
shot preview-alert 80x24 'This is how' \
    '=Edit… End Enter =[<Run>] BTab Space =✓ l Enter =[ls Tab Tab Tab Tab Tab Space' \
    -- "$bin/run-addon" "$bin/Kestrune" report.txt notes.md || failed=1
shot solvane 80x24 '[rm -f' '' -- "./Tidy up" || failed=1
shot kestrune-addon-editor-40 40x20 '[du -sh' '=Edit… End Enter =[<Run>] BTab Space =✓ d Enter' \
    -- "$bin/run-addon" "$bin/Kestrune" report.txt notes.md || failed=1
shot solvane-40 40x20 '[rm -f' '' -- "./Tidy up" || failed=1
exit $failed
