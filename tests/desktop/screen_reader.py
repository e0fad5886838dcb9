#!/usr/bin/python3
# Reads the programs' windows through the accessibility bus (AT-SPI), as a screen reader does,
# and acts on them as its user would, for the tests on a real X server.
#
#   screen_reader.py tree APP [SECONDS]       print every showing object of APP, one a line of
#                                             fields parted by tabs: depth, role, name, extents
#                                             ("x y w h"), states ("a,b"), then any of
#                                             "labelled-by=NAME", "caret=N" (of a text) and
#                                             "description=TEXT" (line breaks as \n)
#   screen_reader.py press APP NAME [SECONDS] press the showing push button NAME of APP
#   screen_reader.py keys KEY...              type the keys (xdotool's names) and print, as a
#                                             tree line at depth 0, the last object that a
#                                             program reported as having got the focus (a menu's
#                                             item, which no tree holds: Qt keeps its pop-ups
#                                             out of the application's tree), then what it holds
#                                             (a list's items) as tree lines
#
# APP is the program's name on the bus (Qt gives it the image's name). Waits up to SECONDS (10)
# for what it is asked to find; answers 1, with what it saw, when it is not there.
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib


def find_app(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def states(node):
    names = []
    state = node.getState()
    for s, text in ((pyatspi.STATE_SHOWING, "showing"), (pyatspi.STATE_FOCUSED, "focused"),
                    (pyatspi.STATE_SELECTED, "selected"), (pyatspi.STATE_CHECKED, "checked"),
                    (pyatspi.STATE_MODAL, "modal"), (pyatspi.STATE_ACTIVE, "active")):
        if state.contains(s):
            names.append(text)
    return names


def walk(node, depth=0, out=None):
    if out is None:
        out = []
    if depth > 30:
        return out
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        if not child.getState().contains(pyatspi.STATE_SHOWING):
            continue
        out.append((depth, child))
        walk(child, depth + 1, out)
    return out


def line(depth, node):
    parts = [str(depth), node.getRoleName().replace(" ", "-"), node.name or ""]
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        parts.append("%d %d %d %d" % (e.x, e.y, e.width, e.height))
    except NotImplementedError:
        parts.append("- - - -")
    parts.append(",".join(states(node)) or "-")
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for k in range(relation.getNTargets()):
                parts.append("labelled-by=" + (relation.getTarget(k).name or ""))
    if node.getRole() == pyatspi.ROLE_TEXT:
        try:
            parts.append("caret=%d" % node.queryText().caretOffset)
        except NotImplementedError:
            pass
    if node.description:
        parts.append("description=" + node.description.replace("\n", "\\n"))
    return "\t".join(parts)


def keys(names):
    """Types the keys, then reports what the last focus event named once the focus has rested
    (no further event for a while), however late the first one comes."""
    focused = []
    rest = []

    def rested():
        rest.clear()
        pyatspi.Registry.stop()
        return False

    def on_focus(event):
        if event.detail1:
            focused.append(event.source)
            if rest:
                GLib.source_remove(rest.pop())
            rest.append(GLib.timeout_add(700, rested))

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")

    def type_keys():
        subprocess.call(["xdotool", "key"] + names)
        return False

    # Listening first: the keys go once the registry runs.
    GLib.timeout_add(300, type_keys)
    GLib.timeout_add(10000, rested)
    pyatspi.Registry.start()
    if not focused:
        print("screen_reader.py: keys %s: nothing got the focus" % " ".join(names),
              file=sys.stderr)
        return 1
    node = focused[-1]
    print(line(0, node))
    for depth, child in walk(node, 1):
        print(line(depth, child))
    return 0


def main():
    if sys.argv[1] == "keys":
        return keys(sys.argv[2:])
    command, app_name = sys.argv[1], sys.argv[2]
    wanted = sys.argv[3] if command == "press" else None
    seconds = float(sys.argv[4 if command == "press" else 3]) if len(sys.argv) > (
        4 if command == "press" else 3) else 10
    deadline = time.time() + seconds
    seen = []
    while True:
        app = find_app(app_name)
        if app is not None:
            nodes = walk(app)
            seen = [line(d, n) for d, n in nodes]
            if command == "tree" and nodes:
                print("\n".join(seen))
                return 0
            if command == "press":
                for _, node in nodes:
                    if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == wanted:
                        node.queryAction().doAction(0)
                        return 0
        if time.time() > deadline:
            print("screen_reader.py: %s %s: not found; seen:\n%s" % (command, app_name,
                                                                     "\n".join(seen)),
                  file=sys.stderr)
            return 1
        time.sleep(0.2)


sys.exit(main())
