#!/usr/bin/env bash
# tests/host/remote_folder_test.sh BUILD: a selection in a folder that the desktop's virtual file
# system mounts (GIO's daemons, here its archive back end, with their FUSE mount) reaches the
# add-on as its local paths; a remote folder that is not mounted is refused with a message and
# nothing runs. Runs in a D-Bus session and a runtime folder of its own.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
cleanup() {
    # The FUSE mount goes with the session's daemons; a mount still there is let go first.
    fusermount3 -u -z "$work/runtime/gvfs" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "remote_folder_test: $*" >&2
    exit 1
}
# Under the thread checker GLib's and GIO's threads are left to themselves: they are not built
# for it (tests/install/tsan.supp).
if [ -n "${TSAN_OPTIONS:-}" ]; then
    export TSAN_OPTIONS="$TSAN_OPTIONS:suppressions=$(cd "$(dirname "$0")/../install" && pwd)/tsan.supp"
fi
for tool in gio dbus-run-session fusermount3 setfattr; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (./test installs it)"
done
[ -x /usr/libexec/gvfsd-archive ] && [ -x /usr/libexec/gvfsd-fuse ] ||
    fail "GIO's archive back end or its FUSE mount is not installed (./test installs them)"

export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/home/.config
export XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/src/in dir" && chmod 700 "$XDG_RUNTIME_DIR"
unset UI_SCRIPT UI_DESKTOP_SCRIPT DISPLAY WAYLAND_DISPLAY
printf 'first' >"$work/src/in dir/a b.txt"
printf 'second' >"$work/src/in dir/50% off"
(cd "$work/src" && tar cf "$work/pack.tar" "in dir")

tool=$work/Show
cp "$build/bin/Solvane" "$tool"
# Each path, then what the file holds, so that the path is known to be one the system can read.
setfattr -n user.sv:command -v \
    "CSTRfor f in \$\$\$filepathlist\$\$\$; do printf '<%s|%s>' \"\$f\" \"\$(cat \"\$f\")\"; done; printf '[%s]' \$\$\$folderpath\$\$\$" \
    "$tool"

inside() {
    set -euo pipefail
    local encoded base out
    encoded=$(/usr/bin/python3 -c 'import sys, urllib.parse; print(urllib.parse.quote("file://" + sys.argv[1], safe=""))' "$work/pack.tar")
    timeout 30 gio mount "archive://$encoded/" 2>/dev/null
    # The mount's own URI, as the file manager shows it.
    base=$(gio mount -l -i 2>/dev/null | sed -n 's/^ *default_location=\(archive:.*\)$/\1/p' | head -1)
    [ -n "$base" ] || { echo "the archive was not mounted" >&2; return 1; }
    local fuse="$XDG_RUNTIME_DIR/gvfs/archive:host=${base#archive://}"
    fuse=${fuse%/}
    out=$("$build/bin/run-addon" "$tool" -- "${base}in%20dir/a%20b.txt" "${base}in%20dir/50%25%20off")
    local expected="<$fuse/in dir/a b.txt|first><$fuse/in dir/50% off|second>[$fuse/in dir]"
    [ "$out" = "$expected" ] || { echo "got $out instead of $expected" >&2; return 1; }
    out=$("$build/bin/run-addon" "$tool" --folder "${base}in%20dir")
    [ "$out" = "[$fuse/in dir]" ] || { echo "the folder alone gave $out" >&2; return 1; }
    # A remote folder that is not mounted has no local path: refused, nothing runs.
    local status=0
    out=$("$build/bin/run-addon" "$tool" -- "${base}in%20dir/a%20b.txt" \
        "sftp://nobody@localhost.invalid/x" 2>&1) || status=$?
    [ "$status" = 2 ] && [[ $out == *"sftp://nobody@localhost.invalid/x: its folder has no local path"* ]] ||
        { echo "the unmounted folder gave status $status: $out" >&2; return 1; }
    gio mount -u "$base" 2>/dev/null || true
}
export -f inside
export build work tool
dbus-run-session ${KIT_BUS_CONFIG:+--config-file="$KIT_BUS_CONFIG"} -- bash -c inside 2>"$work/session.log" || fail "$(grep -v -e '^dbus-daemon' -e WARNING -e '^$' "$work/session.log")"
echo "remote_folder_test: a mounted archive's entries arrived as their local paths" >&2
