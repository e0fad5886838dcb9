#!/usr/bin/python3
"""Renders a terminal screen, as `tmux capture-pane -p -e` writes it, into an ImageMagick draw
script (MVG): one cell after the other, with reverse video, bold, dim and underline as a
terminal shows them.

    render-terminal.py COLS ROWS < screen > screen.mvg
    convert mvg:screen.mvg screen.png
"""
import re
import sys
import unicodedata

CELL_W, CELL_H, SIZE = 9, 18, 15
FOREGROUND, BACKGROUND, DIM = "#d8d8d8", "#1d1f21", "#8a8a8a"


def cells(line):
    """The cells of one line: (text, attributes), a wide character taking two."""
    attrs = set()
    out = []
    for token in re.split(r"(\x1b\[[0-9;]*m)", line):
        if token.startswith("\x1b["):
            codes = [int(c) if c else 0 for c in token[2:-1].split(";")]
            for code in codes:
                if code == 0:
                    attrs = set()
                elif code in (1, 2, 4, 7):
                    attrs.add(code)
                elif code in (22, 24, 27):
                    attrs.discard({22: 1, 24: 4, 27: 7}[code])
                    if code == 22:
                        attrs.discard(2)
            continue
        for char in token:
            if unicodedata.combining(char) and out:
                out[-1] = (out[-1][0] + char, out[-1][1])
                continue
            out.append((char, frozenset(attrs)))
            if unicodedata.east_asian_width(char) in "WF":
                out.append(("", frozenset(attrs)))
    return out


def quoted(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def main():
    cols, rows = int(sys.argv[1]), int(sys.argv[2])
    width, height = cols * CELL_W + 24, rows * CELL_H + 24
    print(f"viewbox 0 0 {width} {height}")
    print(f"fill '{BACKGROUND}' rectangle 0,0 {width},{height}")
    print(f"font-size {SIZE}")
    lines = sys.stdin.read().split("\n")[:rows]
    for row, line in enumerate(lines):
        for col, (text, attrs) in enumerate(cells(line)[:cols]):
            x, y = 12 + col * CELL_W, 12 + row * CELL_H
            fg, bg = (DIM if 2 in attrs else FOREGROUND), None
            if 7 in attrs:
                fg, bg = BACKGROUND, FOREGROUND
            if bg:
                print(f"fill '{bg}' rectangle {x},{y} {x + CELL_W - 1},{y + CELL_H - 1}")
            if text.strip():
                font = "DejaVu-Sans-Mono-Bold" if 1 in attrs else "DejaVu-Sans-Mono"
                print(f"font '{font}' fill '{fg}' text {x},{y + SIZE - 1} {quoted(text)}")
            if 4 in attrs:
                print(f"stroke '{fg}' line {x},{y + CELL_H - 2} {x + CELL_W - 1},{y + CELL_H - 2}"
                      " stroke none")


if __name__ == "__main__":
    main()
