#!/usr/bin/env python3
"""Checks that the programs' code is ordinary code of the kits: it names nothing of the layer's
own namespace, and includes no extension header.

    check_programs.py PLATFORM INCLUDE_DIRS PROGRAM_DIR...

INCLUDE_DIRS is the programs' include path, its folders separated by ":". Every
source of each PROGRAM_DIR is read. A line that names "kit::" or opens "namespace kit" is
named, and so is an "#include" that finds, in the include path, a header of PLATFORM that
declares nothing outside namespace kit: such a header is an extension of the kits, not their
API, and belongs to the layer (a kit's private/ folder). The checker answers 1 when it named
anything, else 0.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
KIT_NAME = re.compile(r'\bkit\s*::|\bnamespace\s+kit\b')
NAMESPACE_KIT = re.compile(r'\bnamespace\s+kit\s*\{')
SOURCES = ('.h', '.hpp', '.c', '.cpp', '.cc')


TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def without_comments(text):
    """The text with its comments, literals and preprocessor lines blanked out, line for line."""
    def blank(found):
        token = found.group(0)
        return '\n' * token.count('\n') if token.startswith('/') else '""'
    return re.sub(r'^[ \t]*#[^\n]*', '', TOKEN.sub(blank, text), flags=re.M)


def outside_namespace_kit(text):
    """What a header declares outside its namespace kit blocks."""
    code = without_comments(text)
    rest, at = [], 0
    for found in NAMESPACE_KIT.finditer(code):
        if found.start() < at:
            continue
        rest.append(code[at:found.start()])
        depth, at = 1, found.end()
        while at < len(code) and depth > 0:
            depth += {'{': 1, '}': -1}.get(code[at], 0)
            at += 1
    rest.append(code[at:])
    return ''.join(rest).strip()


def find_header(name, include_dirs):
    for folder in include_dirs:
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            return os.path.realpath(path)
    return None


def check(platform, include_dirs, program_dirs, out):
    platform = os.path.realpath(platform)
    named = 0
    for program in program_dirs:
        for folder, _, names in sorted(os.walk(program)):
            for name in sorted(names):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(folder, name)
                shown = os.path.relpath(path, os.path.dirname(os.path.realpath(program)))
                with open(path, errors='replace') as text:
                    lines = text.read().split('\n')
                code = without_comments('\n'.join(lines)).split('\n')
                for number, line in enumerate(lines, 1):
                    if KIT_NAME.search(code[number - 1]):
                        out.write(f'{shown}:{number}: names the layer\'s own namespace kit\n')
                        named += 1
                    include = INCLUDE.match(line)
                    header = include and find_header(include.group(1), include_dirs)
                    if not header or not header.startswith(platform + os.sep):
                        continue
                    with open(header, errors='replace') as text:
                        if not outside_namespace_kit(text.read()):
                            out.write(f'{shown}:{number}: includes {include.group(1)}, an '
                                      'extension of the kits that only the layer may use\n')
                            named += 1
    return 1 if named else 0


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    include_dirs = [d for d in argv[2].split(os.pathsep) if d]
    return check(argv[1], include_dirs, argv[3:], sys.stdout)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
