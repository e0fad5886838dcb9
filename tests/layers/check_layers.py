#!/usr/bin/env python3
"""Checks that the folders of a source tree include each other in layers.

    check_layers.py ROOT LAYER...

Each LAYER names the folders of one layer, comma-separated, from the bottom up (for instance
"support" "kernel" "storage" ... "display,model"). A folder holds its subfolders unless they
are named themselves (backends/qt holds backends/qt/player; a kit holds its private/). Every
"#include" of a file of the tree is followed to the header it names, looked up by its file
name, as the tree's flat include directories find it; headers from outside the tree are left
alone.

An include may only reach a folder of a lower layer, or its own folder. The checker prints
every include that reaches a folder of its own layer or of one above, every folder that lies
in no layer, and the pairs of folders that lie on a cycle of includes; it answers 1 when it
printed any of these, else 0. It also prints the count of pairs on a cycle, which is 0 then.
"""

import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SOURCES = ('.h', '.hpp', '.c', '.cpp', '.cc')


def layer_of_folders(layers):
    """The layer index of every named folder, from 0 at the bottom."""
    index = {}
    for level, layer in enumerate(layers):
        for folder in layer.split(','):
            index[folder.strip().strip('/')] = level
    return index


def owner(relative_dir, index):
    """The named folder that holds a file's folder: the longest name that contains it."""
    parts = relative_dir.split('/') if relative_dir else []
    for n in range(len(parts), 0, -1):
        candidate = '/'.join(parts[:n])
        if candidate in index:
            return candidate
    return None


def scan(root):
    """Every source file of the tree by path relative to root, and the headers by file name."""
    files, headers = [], collections.defaultdict(list)
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if name.endswith(SOURCES):
                path = os.path.relpath(os.path.join(folder, name), root)
                files.append(path)
                headers[name].append(path)
    return sorted(files), headers


def includes(root, path):
    with open(os.path.join(root, path), errors='replace') as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def pairs_on_a_cycle(edges):
    """The pairs of folders each of which reaches the other through the edges."""
    reach = {}
    nodes = sorted(set(edges) | {target for targets in edges.values() for target in targets})
    for start in nodes:
        seen, todo = set(), [start]
        while todo:
            for target in edges.get(todo.pop(), ()):
                if target not in seen:
                    seen.add(target)
                    todo.append(target)
        reach[start] = seen
    return [(a, b) for i, a in enumerate(nodes) for b in nodes[i + 1:]
            if b in reach[a] and a in reach[b]]


def check(root, layers, out):
    index = layer_of_folders(layers)
    files, headers = scan(root)
    problems = 0
    edges = collections.defaultdict(set)
    homeless = set()
    for path in files:
        source = owner(os.path.dirname(path), index)
        if source is None:
            homeless.add(os.path.dirname(path))
            continue
        for number, name in includes(root, path):
            found = headers.get(os.path.basename(name), [])
            if not found:
                continue  # the C++ library, the system, a toolkit
            if len(found) > 1:
                out.write(f'{path}:{number}: "{name}" is ambiguous: {", ".join(sorted(found))}\n')
                problems += 1
                continue
            target = owner(os.path.dirname(found[0]), index)
            if target is None or target == source:
                continue
            edges[source].add(target)
            if index[target] >= index[source]:
                where = 'the same layer' if index[target] == index[source] else 'a layer above'
                out.write(f'{path}:{number}: includes {found[0]}, of {target}, which is in '
                          f'{where} as {source}\n')
                problems += 1
    for folder in sorted(homeless):
        out.write(f'{folder or "."}: lies in no layer\n')
        problems += 1
    cycles = pairs_on_a_cycle(edges)
    for a, b in cycles:
        out.write(f'{a} and {b} include each other, directly or through others\n')
    out.write(f'{len(cycles)} pairs of folders on a cycle\n')
    return 1 if problems or cycles else 0


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    return check(argv[1], argv[2:], sys.stdout)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
