#!/usr/bin/env bash
# tests/desktop/windows_test.sh BUILD TSAN_SUPPRESSIONS: the programs' windows as a user of a
# desktop meets them, on an X server of their own (Xvfb, 1024 x 768) with a window manager
# (openbox), read as a screen reader reads them (AT-SPI, through screen_reader.py) and through
# what the window manager is told (xprop):
#   - the add-on's menu of 500 commands stays on the screen, Up selects "Edit…" in sight and
#     Page Down an item wholly in sight; its windows carry Kestrune's class;
#   - the editor's buttons keep their height in a window made larger, a 250-character command
#     name keeps the window on the screen, a loaded command is shown from its start, fields
#     are named and labelled;
#   - Save As belongs to its editor as a dialog, opens where the position file says unless that
#     is partly off the screen, and Escape closes it; an alert is an alert, belongs to its
#     window and Escape dismisses it;
#   - a Preview of 400 files is on the screen whole, scrolling, with every path in its text;
#   - Qt's own options reach Qt.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"
build=$(cd "$1" && pwd)
bin=$build/bin
reader="/usr/bin/python3 $(cd "$(dirname "$0")" && pwd)/screen_reader.py"
kit_xvfb_test windows_test 1024x768x24
for tool in openbox xdotool xprop /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (./test installs it)"
done
if [ -n "${TSAN_OPTIONS:-}" ]; then
    export TSAN_OPTIONS="$TSAN_OPTIONS:suppressions=$2"
fi
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
pids+=($!)
# Qt speaks to the accessibility bus without waiting to be told that a screen reader runs.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
    sleep 0.1; done

# The first visible window whose name (or, with --class, class) is that, once it is mapped.
visible() {
    local by=--name
    if [ "$1" = --class ]; then by=--class; shift; fi
    timeout 30 xdotool search --sync --onlyvisible "$by" "^$1\$" | head -1 || true
}
gone() { # NAME: waits until no window of that name is visible
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}
tree() { $reader tree Kestrune 2; }
# The line of the first showing object with that role and name, from the tree (fields parted by
# tabs: depth, role, name, extents, states, more).
object() { tree | awk -F '\t' -v role="$1" -v name="$2" '$2 == role && $3 == name' | head -1; }
extents() { # LINE: its x y w h
    cut -f4 <<<"$1"
}
has() { # ROLE NAME [TEXT]: whether there is such an object (whose line holds TEXT)
    local line
    line=$(object "$1" "$2")
    [ -n "$line" ] && [[ "$line" == *"${3:-}"* ]]
}
focus() { # ROLE NAME [KEY...]: types the keys, then waits until that object has the focus
    [ $# -le 2 ] || xdotool key "${@:3}"
    for _ in $(seq 100); do has "$1" "$2" focused && return 0; sleep 0.1; done
    fail "$*: the $1 $2 did not get the focus: $(tree)"
}
inside_screen() { # what LINE: its extents are within 1024 x 768
    local x y w h
    read -r x y w h < <(extents "$2")
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1024 ] && [ $((y + h)) -le 768 ] ||
        fail "$1 is not on the screen: $2"
}
hints() { xprop -id "$1" "${@:2}"; }
close_window() { # ID: as the window manager's close button does
    xdotool windowactivate --sync "$1" key alt+F4
}
wait_end() { # PID WHAT
    for _ in $(seq 300); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$1" 2>/dev/null; then fail "$2 did not end"; fi
    local status=0
    wait "$1" || status=$?
    [ "$status" = 0 ] || fail "$2 ended with status $status"
}
commands=$work/settings/Ovelsted-Kestrune
mkdir -p "$commands" "$work/files"
long=$(printf 'Long name %.0s' $(seq 25))
long=${long% }
printf 'ls -l' >"$commands/$long"
start_kestrune() { # [ARG...]: the editor, in the background; $kestrune its process
    (cd "$work/files" && XDG_CONFIG_HOME=$work/settings exec "$bin/Kestrune" "$@") \
        >>"$work/kestrune.out" 2>>"$work/kestrune.err" &
    kestrune=$!
    pids+=($kestrune)
}

# The add-on's menu of 500 commands and a name of 250 characters.
for i in $(seq 500); do printf 'echo %s' "$i" >"$commands/Command number $i"; done
: >"$work/files/x"
(cd "$work/files" && XDG_CONFIG_HOME=$work/settings exec "$bin/run-addon" "$bin/Kestrune" x) \
    >"$work/add-on.out" 2>"$work/add-on.err" &
addon=$!
pids+=($addon)
menu=$(visible --class Kestrune)
[ -n "$menu" ] || fail "the add-on showed no menu: $(cat "$work/add-on.err")"
grep -q 'WM_CLASS(STRING) = "Kestrune", "Kestrune"' <(hints "$menu" WM_CLASS) ||
    fail "the menu's class: $(hints "$menu" WM_CLASS)"
eval "$(xdotool getwindowgeometry --shell "$menu")" # X, Y, WIDTH, HEIGHT
inside_screen "the menu" "$(printf '0\tmenu\t\t%s %s %s %s' "$X" "$Y" "$WIDTH" "$HEIGHT")"
# The menu has the keyboard once it is on screen; a screen reader hears of the item Up selects.
sleep 0.5
edit=$($reader keys Up)
[ "$(cut -f2-3 <<<"$edit")" = $'menu-item\tEdit…' ] || fail "Up did not select Edit…: $edit"
inside_screen "the selected Edit…" "$edit"
# Page Down from the top selects an item wholly in sight, not half under the scroll arrow.
paged=$($reader keys Home Page_Down)
read -r _ top _ tall < <(extents "$paged")
[ "$top" -ge $((Y + tall / 2)) ] || fail "Page Down selected an item half out of sight: $paged"
xdotool key End Return
editor=$(visible Kestrune)
[ -n "$editor" ] || fail "Edit… showed no editor: $(cat "$work/add-on.err")"
grep -q 'WM_CLASS(STRING) = "Kestrune", "Kestrune"' <(hints "$editor" WM_CLASS) ||
    fail "the add-on's editor's class: $(hints "$editor" WM_CLASS)"
inside_screen "the editor with a 250-character name in its pop-up" "$(object filler Kestrune)"
close_window "$editor"
wait_end "$addon" "the add-on call"
rm "$commands"/Command\ number\ *

# The editor: names and labels for a screen reader, buttons that keep their height.
printf 'find . -name "*.txt" -newer reference -print0 | xargs -0 grep -l "a word near the end"' \
    >"$commands/search"
start_kestrune
editor=$(visible Kestrune)
[ -n "$editor" ] || fail "no editor: $(cat "$work/kestrune.err")"
for _ in $(seq 50); do object push-button Save | grep -q . && break; sleep 0.1; done
has combo-box New "labelled-by=Commands" ||
    fail "the Commands pop-up is not labelled by \"Commands\": $(tree)"
object text Command | grep -q . || fail "the command field has no name: $(tree)"
! tree | awk -F '\t' '$2 == "label" && $3 == ""' | grep -q . || fail "an empty label: $(tree)"
height() { extents "$(object push-button "$1")" | awk '{ print $4 }'; }
before=$(height About)
[ "$before" -gt 10 ] && [ "$before" -lt 40 ] || fail "the About button is $before pixels tall"
xdotool windowsize --sync "$editor" 1500 900 || true
sleep 0.5
[ "$(height About)" = "$before" ] || fail "About grew from $before to $(height About) pixels"
grep -q "maximum size: [0-9]* by $(extents "$(object filler Kestrune)" | awk '{ print $4 }')$" \
    <(hints "$editor" WM_NORMAL_HINTS) ||
    fail "the editor may grow taller than its content: $(hints "$editor" WM_NORMAL_HINTS)"

# The marked item of the Commands pop-up's list is checked.
focus text Command
focus combo-box New shift+Tab
list=$($reader keys space)
marked=$(awk -F '\t' '$2 == "list-item" && $5 ~ /checked/' <<<"$list")
[ "$(cut -f3 <<<"$marked")" = New ] || fail "the marked item is not checked: $list"
# Tab goes once the list is closed and the pop-up has the focus back: sent with Escape, it
# can reach the list before the list is gone (under load) and the focus stays on the pop-up.
back=$($reader keys Escape)
[ "$(cut -f2-3 <<<"$back")" = $'combo-box\tNew' ] || fail "Escape did not close the list: $back"
focus text Command Tab

# Save As: a dialog of its editor, wide enough for its title; Escape closes it.
stored=$(ls "$commands")
$reader press Kestrune Save
dialog=$(visible 'Save As\.\.\.       ')
[ -n "$dialog" ] || fail "Save did not open Save As: $(tree)"
grep -q "window id # $(printf '0x%x' "$editor")$" <(hints "$dialog" WM_TRANSIENT_FOR) ||
    fail "Save As does not belong to its editor: $(hints "$dialog" WM_TRANSIENT_FOR)"
grep -q '= _NET_WM_WINDOW_TYPE_DIALOG' <(hints "$dialog" _NET_WM_WINDOW_TYPE) ||
    fail "Save As is no dialog: $(hints "$dialog" _NET_WM_WINDOW_TYPE)"
read -r _ functions decorations _ < <(hints "$dialog" _MOTIF_WM_HINTS | cut -d= -f2 | tr -d ',')
# Motif's hints: minimize 0x08 and maximize 0x10 among the functions, 0x20 and 0x40 among the
# decorations. (Openbox draws its buttons all the same; other window managers heed them.)
[ $((functions & 0x18)) = 0 ] && [ $((decorations & 0x60)) = 0 ] ||
    fail "Save As offers to minimize or maximize: $(hints "$dialog" _MOTIF_WM_HINTS)"
width=$(extents "$(object filler 'Save As...       ')" | awk '{ print $3 }')
[ "$width" -ge 200 ] || fail "Save As is $width pixels wide, too narrow for its title"
object text Name | grep -q . || fail "the name field has no name: $(tree)"
xdotool key Escape
gone 'Save As\.\.\.       ' || fail "Escape did not close Save As"
[ "$(ls "$commands")" = "$stored" ] || fail "Escape stored something: $(ls "$commands")"

# An alert: the alert role, its text as description, its window's; Escape dismisses it.
$reader press Kestrune About
for _ in $(seq 50); do tree | grep -q $'^0\talert' && break; sleep 0.1; done
alert=$(tree | grep $'^0\talert' || true)
[[ "$alert" == *"description=Kestrune 001"* ]] || fail "the About alert: $(tree)"
box=$(xdotool search --onlyvisible --class Kestrune | while read -r w; do
    hints "$w" WM_TRANSIENT_FOR | grep -q "$(printf '0x%x' "$editor")$" && echo "$w"; done | head -1)
[ -n "$box" ] || fail "the alert does not belong to the editor"
xdotool key Escape
for _ in $(seq 50); do tree | grep -q $'^0\talert' || break; sleep 0.1; done
! tree | grep -q $'^0\talert' || fail "Escape did not dismiss the alert"

# A loaded command is shown from its start: "search", after the long name in the pop-up.
# The keys go once the pop-up's list has the focus: sent before it is up, they would go to the
# editor (Return presses its Save).
focus text Command
focus combo-box New shift+Tab
list=$($reader keys space)
[ "$(head -1 <<<"$list" | cut -f2)" = list ] || fail "space did not open the pop-up: $list"
xdotool key Down Down Return
for _ in $(seq 50); do has text Command caret=0 && has combo-box search && break; sleep 0.1
done
has combo-box search || fail "the command was not chosen: $(tree)"
has text Command caret=0 || fail "the loaded command is not shown from its start: $(tree)"

# Where Save As opens: where the position file says, or inside the screen when that is not.
xdotool windowmove --sync "$editor" 900 700 || true
sleep 0.5
close_window "$editor"
wait_end "$kestrune" "Kestrune"
start_kestrune
editor=$(visible Kestrune)
for _ in $(seq 50); do object push-button Save | grep -q . && break; sleep 0.1; done
inside_screen "the editor, stored partly off the screen" "$(object filler Kestrune)"
$reader press Kestrune Save
dialog=$(visible 'Save As\.\.\.       ')
inside_screen "Save As, stored partly off the screen" "$(object filler 'Save As...       ')"
xdotool key Escape
gone 'Save As\.\.\.       ' || fail "Escape did not close Save As"
close_window "$editor"
wait_end "$kestrune" "Kestrune"

# Qt's own options reach Qt: -name names the windows' instance.
start_kestrune -name probe
editor=$(visible Kestrune)
grep -q 'WM_CLASS(STRING) = "probe", "Kestrune"' <(hints "$editor" WM_CLASS) ||
    fail "-name did not reach Qt: $(hints "$editor" WM_CLASS)"
close_window "$editor"
wait_end "$kestrune" "Kestrune"

# Preview of 400 files: on the screen whole, scrolling, every path in its text.
rm -f "$work/settings/Ovelsted-Kestrune_winloc"
mkdir "$work/files/many"
for i in $(seq 400); do : >"$work/files/many/a file with a long name, number $i.txt"; done
(cd "$work/files/many" && XDG_CONFIG_HOME=$work/settings exec "$bin/run-addon" \
    "$bin/Kestrune" -- *) >"$work/add-on.out" 2>"$work/add-on.err" &
addon=$!
pids+=($addon)
[ -n "$(visible --class Kestrune)" ] || fail "the add-on showed no menu"
sleep 0.5
xdotool key Up Return
editor=$(visible Kestrune)
for _ in $(seq 50); do object push-button Preview | grep -q . && break; sleep 0.1; done
xdotool type --delay 5 'ls -l $$$filepathlist$$$'
$reader press Kestrune Preview
for _ in $(seq 50); do tree | grep -q $'^0\talert' && break; sleep 0.1; done
shown=$(tree)
alert=$(grep $'^0\talert' <<<"$shown" || true)
inside_screen "the Preview of 400 files" "$alert"
grep -q $'\tscroll-bar\t' <<<"$shown" || fail "the long Preview does not scroll: $shown"
for i in 1 200 400; do
    [[ "$alert" == *"number $i.txt\""* ]] || fail "the Preview's text lacks file $i: $alert"
done
xdotool key Escape
for _ in $(seq 50); do tree | grep -q $'^0\talert' || break; sleep 0.1; done
close_window "$editor"
wait_end "$addon" "the add-on call"
# Solvane: its stored command shown from its start, its field named, no empty labels.
cp -a "$bin/Solvane" "$work/Tidy up"
setfattr -n user.sv:command -v "CSTRrm -f *.o \$\$\$filepathlist\$\$\$" "$work/Tidy up"
(cd "$work/files" && XDG_CONFIG_HOME=$work/settings exec "$work/Tidy up") \
    >"$work/solvane.out" 2>&1 &
solvane=$!
pids+=($solvane)
window=$(visible "Tidy up")
[ -n "$window" ] || fail "Solvane showed no window: $(cat "$work/solvane.out")"
shown=""
for _ in $(seq 50); do shown=$($reader tree "Tidy up" 2); grep -q push-button <<<"$shown" && break
    sleep 0.1; done
awk -F '\t' '$2 == "text" && $3 == "Command"' <<<"$shown" | grep -q caret=0 ||
    fail "Solvane's field is not named or not shown from its start: $shown"
! awk -F '\t' '$2 == "label" && $3 == ""' <<<"$shown" | grep -q . ||
    fail "Solvane shows empty labels: $shown"
close_window "$window"
wait_end "$solvane" "Solvane"
echo "windows_test: menus, windows, dialogs and alerts as a desktop user meets them" >&2
