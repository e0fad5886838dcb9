#!/usr/bin/env bash
# tests/install/nemo_fm_test.sh BUILD: the real Nemo with the entries addon-menus made (see
# real_fm.sh): every selected file arrives exactly, awkward names (a line break too) and all;
# the labels show as written; patterns='*.jpg' offers the entry for a.jpg and A.JPG but not for
# a.txt; count=multiple for two files and not for one; the entry on a folder's background gives
# the shown folder and nothing selected. And a user's own Nemo actions, imported, start their
# program in Kestrune as Nemo starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/real_fm.sh"
fm_test nemo_fm_test "$1" nemo

# Not a line break here: the user's own actions below take Nemo's own quoting of %F, which
# writes it wrong ("line\nbreak" comes as "line\nebreak", which run-addon refuses as no such
# file; its %U runs nothing at all). The entries, quoted with single quotes, take it whole: the
# folder Break holds one.
awkward=("two words" "it's \"quoted\"" '$HOME and `date`' 'back\slash' '100% done' '-dash'
         $'tab\tand  blanks')
make_folders
mkdir -p "$folders/One-here" "$folders/Break"
: >"$folders/One-here/plain.txt"
break_paths=("$folders/Break/"$'line\nbreak' "$folders/Break/it's \"so\"")
for path in "${break_paths[@]}"; do : >"$path"; done
add_test_addons conditions

# The user's own actions: Nemo splits the command into words and starts it without a shell.
# Its %f and %p put the names in as they are (not quoted as %F and %P are), so that blanks and
# quotes in them split them or break the command: names without are compared.
rec=$(user_recorder)
action() {
    printf '[Nemo Action]\nName=%s\nExec=%s\nSelection=%s\nExtensions=any;\n' "$2" "$3" "$4" \
        >"$XDG_DATA_HOME/nemo/actions/$1.nemo_action"
}
action mine-all "Mine all" "$rec all %F 'in quotes' \"and \\\"these\\\"\"" notnone
action mine-first "Mine first" "$rec name=%f in %P %p 100%%" notnone
"$menus" --file-manager nemo >/dev/null

drive() {
    local window
    start_fm Nemo nemo "$folders/Awkward"
    select_all nemo
    context_menu
    fm items nemo 10 >"$work/items-awkward"
    shot nemo-context-menu
    fm choose nemo "Show_the selection"
    wait_got show selection
    select_all nemo
    context_menu
    fm choose nemo "Mine all"
    goto "$folders/Break" nemo
    select_all nemo
    context_menu
    fm choose nemo "Show_the selection"
    wait_got show break
    goto "$folders/One-here" nemo
    select_all nemo
    context_menu
    fm choose nemo "Mine first"
    for folder in Jpg Upper Txt; do
        goto "$folders/$folder" nemo
        select_all nemo
        context_menu
        fm items nemo 10 >"$work/items-$folder"
    done
    goto "$folders/Empty" nemo
    background_menu "$window"
    fm items nemo 10 >"$work/items-background"
    shot nemo-background-menu
    fm choose nemo "Show_the selection"
    wait_got show background
    nemo -q || true
}
run_session drive

expect_got show.selection "$folders/Awkward" "${awkward_paths[@]}"
expect_got show.break "$folders/Break" "${break_paths[@]}"
expect_got show.background "$folders/Empty"
for label in "Show_the selection" "${labels[@]}" "Two or more"; do
    grep -qxF "$label" "$work/items-awkward" || fail "no entry \"$label\" for the selection"
done
expect_conditions ""
[ "$(grep -cxF "Show_the selection" "$work/items-background")" = 1 ] ||
    fail "not exactly one entry on the background: $(cat "$work/items-background")"
echo "nemo_fm_test: the selection and the background exactly; labels, patterns and count" >&2

# The user's actions in Kestrune, on the selection in Nemo's order, start the program as Nemo
# did (Nemo starts it where it runs itself, as the test does Kestrune).
import_user_actions nemo
run_imported "Mine all" "${runs[@]:3:${runs[0]}-3}"
run_imported "Mine first" "$folders/One-here/plain.txt"
expect_same_runs nemo
echo "nemo_fm_test: the imported actions ran as in Nemo" >&2
