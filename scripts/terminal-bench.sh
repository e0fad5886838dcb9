#!/usr/bin/env bash
# scripts/terminal-bench.sh [BUILD] [RUNS]: prints, as medians of RUNS runs (default 200):
#  - the add-on path that shows nothing (run-addon with a Solvane copy whose command is "true")
#    without a controlling terminal and at a terminal (a tmux pane), where the terminal display
#    is chosen but never loaded;
#  - run-addon Kestrune with 1,000 commands at a terminal, from its start until its menu, drawn,
#    is dismissed by an Escape typed ahead (put into the terminal's input with TIOCSTI; with
#    ESCDELAY=25, so that the Escape is not waited on for curses' default second).
# Run it on a quiet machine; BUILD defaults to ./build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Its programs get a home, XDG folders and a session bus of their own (scripts/hermetic.sh).
[ -n "${KIT_HERMETIC:-}" ] || exec "$root/scripts/hermetic.sh" bash "$0" "$@"
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-200}
bin=$build/bin
work=$(mktemp -d)
export LANG=C.UTF-8
trap 'tmux -S "$work/tmux" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

cp -a "$bin/Solvane" "$work/Nothing"
setfattr -n user.sv:command -v "CSTRtrue" "$work/Nothing"
touch "$work/selected"
mkdir -p "$work/settings/Ovelsted-Kestrune"
for i in $(seq 1000); do printf 'echo %d' "$i" >"$work/settings/Ovelsted-Kestrune/command $i"; done

# The timing loop, as it runs in the pane and without a terminal.
cat >"$work/time.sh" <<EOF
#!/usr/bin/env bash
# time.sh LABEL RUNS ESCAPE COMMAND...: the median, 10th and 90th percentile wall time.
label=\$1 runs=\$2 escape=\$3
shift 3
times=()
for _ in \$(seq "\$runs"); do
    if [ "\$escape" = yes ]; then
        /usr/bin/python3 -c 'import fcntl, termios; fcntl.ioctl(0, termios.TIOCSTI, b"\x1b")' ||
            { echo "\$label: the kernel refuses TIOCSTI"; exit 0; }
    fi
    start=\$(date +%s%N)
    env -u DISPLAY -u WAYLAND_DISPLAY -u UI_SCRIPT -u UI_TERMINAL -u UI_TERMINAL_SCRIPT XDG_CONFIG_HOME="$work/settings" ESCDELAY=25 \
        "\$@" >/dev/null 2>&1
    end=\$(date +%s%N)
    times+=(\$(( (end - start) / 1000 )))
done
printf '%s\n' "\${times[@]}" | sort -n | awk -v label="\$label" '{t[NR] = \$1}
    END {printf "%-52s median %6.2f ms  p10 %6.2f  p90 %6.2f  (%d runs)\n", label,
         t[int((NR + 1) / 2)] / 1000, t[int(NR / 10) + 1] / 1000, t[int(NR * 9 / 10)] / 1000, NR}'
EOF
chmod +x "$work/time.sh"

setsid "$work/time.sh" "add-on path, nothing shown, no terminal" "$runs" no \
    "$bin/run-addon" "$work/Nothing" "$work/selected" </dev/null
tmux -u -f /dev/null -S "$work/tmux" new-session -d -x 80 -y 24 \
    "{ '$work/time.sh' 'add-on path, nothing shown, at a terminal' $runs no \
        '$bin/run-addon' '$work/Nothing' '$work/selected'; \
       '$work/time.sh' 'menu of 1000 commands at a terminal, dismissed' $(( (runs + 3) / 4 )) yes \
        '$bin/run-addon' '$bin/Kestrune' '$work/selected'; } > '$work/pane.txt' 2>&1; \
     touch '$work/done'; sleep 600"
while [ ! -e "$work/done" ]; do sleep 0.2; done
cat "$work/pane.txt"
