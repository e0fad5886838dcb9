#!/usr/bin/python3
# Reads and uses a program's menus through the accessibility bus (AT-SPI), as a screen reader
# does, for the tests that drive the real file managers.
#
#   fm_menu.py wait APP [SECONDS]          wait until the program APP is on the bus
#   fm_menu.py items APP [SECONDS]         print the labels of its menu items that are showing,
#                                          one a line, a submenu's items after "SUBMENU > "
#   fm_menu.py choose APP LABEL... [--wait SECONDS]
#                                          choose the item LABEL of the menu that is showing
#                                          (LABEL... a path through submenus)
#
# APP is matched against the program's name on the bus, without regard to case. Answers 1,
# with what it saw, when it does not find what it waits for.
import sys
import time

import pyatspi

MENU_ROLES = {pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM,
              pyatspi.ROLE_RADIO_MENU_ITEM, pyatspi.ROLE_MENU}


def find_app(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name and app.name.lower() == name.lower():
            return app
    return None


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def menu_items(node, path=(), depth=0, out=None, inside=False):
    """Every showing menu item under node, and every item of a showing submenu, as (path of
    labels, accessible)."""
    if out is None:
        out = []
    if depth > 40:
        return out
    try:
        count = node.childCount
    except Exception:
        return out
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is None:
            continue
        role = child.getRole()
        label = child.name or ""
        if role in MENU_ROLES and (inside or showing(child)) and label:
            out.append((path + (label,), child))
            if role == pyatspi.ROLE_MENU:
                menu_items(child, path + (label,), depth + 1, out, True)
            continue
        menu_items(child, path, depth + 1, out, inside)
    return out


def wait_for(what, seconds):
    end = time.monotonic() + seconds
    while True:
        result = what()
        if result or time.monotonic() > end:
            return result
        time.sleep(0.2)


def activate(accessible):
    action = accessible.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("click", "activate", "press", "Press", "toggle"):
            action.doAction(i)
            return True
    if action.nActions > 0:
        action.doAction(0)
        return True
    return False


def main(argv):
    if len(argv) < 3:
        print(__doc__ or "usage", file=sys.stderr)
        return 2
    command, app_name = argv[1], argv[2]
    rest = argv[3:]
    seconds = 30.0
    if "--wait" in rest:
        at = rest.index("--wait")
        seconds = float(rest[at + 1])
        rest = rest[:at] + rest[at + 2:]
    elif command in ("wait", "items") and rest:
        seconds = float(rest[0])
        rest = []
    app = wait_for(lambda: find_app(app_name), seconds)
    if app is None:
        desktop = pyatspi.Registry.getDesktop(0)
        names = [desktop.getChildAtIndex(i).name for i in range(desktop.childCount)]
        print(f"fm_menu: no program {app_name} on the accessibility bus (there: {names})",
              file=sys.stderr)
        return 1
    if command == "wait":
        return 0
    if command == "items":
        items = wait_for(lambda: menu_items(app), seconds)
        for path, _ in items:
            print(" > ".join(path))
        return 0 if items else 1
    if command == "choose":
        wanted = tuple(rest)
        for depth in range(1, len(wanted) + 1):
            prefix = wanted[:depth]
            found = wait_for(lambda: [a for p, a in menu_items(app) if p[-depth:] == prefix],
                             seconds)
            if not found:
                seen = [" > ".join(p) for p, _ in menu_items(app)]
                print(f"fm_menu: no item {' > '.join(prefix)} in {seen}", file=sys.stderr)
                return 1
            activate(found[0])
            time.sleep(0.3)
        return 0
    print(f"fm_menu: unknown command {command}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
