#!/usr/bin/python3
# Reads and uses a program's menus through the accessibility bus (AT-SPI), as a screen reader
# does, for the tests that drive the real file managers.
#
#   fm_menu.py wait APP [SECONDS]          wait until the program APP is on the bus
#   fm_menu.py items APP [SECONDS]         print the labels of its menu items that are showing,
#                                          one a line, a submenu's items after "SUBMENU > "
#   fm_menu.py shows APP TEXT [SECONDS]    wait until a part of the program that is showing
#                                          (a status bar, a label) holds TEXT
#   fm_menu.py titled APP TEXT [SECONDS]   wait until one of its windows has a title that starts
#                                          with TEXT
#   fm_menu.py enter APP TEXT [SECONDS]    put TEXT into the text field that has the keyboard
#                                          focus (waiting for one), in one change as a paste
#                                          does, and wait until it holds TEXT (a location bar
#                                          may add the "/" that completes a folder's path)
#   fm_menu.py choose APP LABEL... [--wait SECONDS]
#                                          choose the item LABEL of the menu that is showing
#                                          (LABEL... a path through submenus)
#
# APP is matched against the program's name on the bus, without regard to case. GTK 3 menus
# are windows of their own whose items are "showing"; a GTK 4 menu (Nautilus) is a popover
# whose submenus are pages of a stack, all of them on the bus while it is open: a page starts
# with the item that leads back, labelled as its submenu. Answers 1, with what it saw, when it
# does not find what it waits for.
#
# A path is entered, not typed: a location bar completes what is typed while it is typed, and
# Nautilus 43 puts the completion of an earlier part at the end once the keys are in (typed
# ".../tmp.X/home/Folders/Awkward" became ".../Folders/Awkwardp", "p" completing "/tm").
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


def has_state(node, state):
    try:
        return node.getState().contains(state)
    except Exception:
        return False


def children(node):
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield child


def descendants(node, wanted, depth=0):
    """The nodes below node for which wanted holds, not looking below those."""
    if depth > 60:
        return
    for child in children(node):
        if wanted(child):
            yield child
        else:
            yield from descendants(child, wanted, depth + 1)


def is_popover(node):
    return node.getRole() == pyatspi.ROLE_MENU and node.name == "GtkPopoverMenu"


def popover_items(popover, out):
    """The items of an open GTK 4 popover menu: its first page, and the pages its submenu
    items lead to."""
    pages = []
    for page in descendants(popover, lambda n: n.name == "GtkStackPage"):
        items = list(descendants(page, lambda n: n.getRole() in MENU_ROLES))
        if items:
            pages.append(items)
    if not pages:
        return
    submenus = {items[0].name: items[1:] for items in pages[1:]}

    def walk(items, path, depth):
        for item in items:
            label = item.name or ""
            if not label or depth > 10:
                continue
            out.append((path + (label,), item))
            if label in submenus and label not in path:
                walk(submenus[label], path + (label,), depth + 1)

    walk(pages[0], (), 0)


def menu_items(node, path=(), depth=0, out=None, inside=False):
    """Every showing menu item under node, and every item of a showing submenu, as (path of
    labels, accessible)."""
    if out is None:
        out = []
    if depth > 40:
        return out
    for child in children(node):
        role = child.getRole()
        label = child.name or ""
        if is_popover(child):
            if has_state(child, pyatspi.STATE_VISIBLE):
                popover_items(child, out)
            continue
        if role in MENU_ROLES and (inside or has_state(child, pyatspi.STATE_SHOWING)) and label:
            out.append((path + (label,), child))
            if role == pyatspi.ROLE_MENU:
                menu_items(child, path + (label,), depth + 1, out, True)
            continue
        menu_items(child, path, depth + 1, out, inside)
    return out


def shows(node, text, depth=0):
    """Whether a showing (GTK 4: visible) part of node has a name holding text."""
    if depth > 30:
        return False
    for child in children(node):
        visible = has_state(child, pyatspi.STATE_SHOWING) or has_state(child,
                                                                        pyatspi.STATE_VISIBLE)
        if visible and text in (child.name or ""):
            return True
        if visible and shows(child, text, depth + 1):
            return True
    return False


TEXT_ROLES = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY}


def focused_fields(app):
    """The text fields of app that have the keyboard focus."""
    return list(descendants(app, lambda n: n.getRole() in TEXT_ROLES and
                            has_state(n, pyatspi.STATE_FOCUSED)))


def field_text(node):
    try:
        content = node.queryText()
        return content.getText(0, content.characterCount)
    except Exception:
        return None


def enter(app, text):
    """Sets the focused field's text; whether it could."""
    fields = focused_fields(app)
    try:
        return bool(fields) and fields[0].queryEditableText().setTextContents(text)
    except Exception:
        return False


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
    elif command in ("shows", "titled", "enter") and len(rest) > 1:
        seconds = float(rest[1])
        rest = rest[:1]
    app = wait_for(lambda: find_app(app_name), seconds)
    if app is None:
        desktop = pyatspi.Registry.getDesktop(0)
        names = [desktop.getChildAtIndex(i).name for i in range(desktop.childCount)]
        print(f"fm_menu: no program {app_name} on the accessibility bus (there: {names})",
              file=sys.stderr)
        return 1
    if command == "wait":
        return 0
    if command == "shows":
        if wait_for(lambda: shows(app, rest[0]), seconds):
            return 0
        print(f"fm_menu: nothing of {app_name} shows {rest[0]!r}", file=sys.stderr)
        return 1
    if command == "enter":
        text = rest[0]
        if not wait_for(lambda: enter(app, text), seconds):
            print(f"fm_menu: no text field of {app_name} with the focus takes text",
                  file=sys.stderr)
            return 1
        def held():
            return [field_text(f) for f in focused_fields(app)]

        if wait_for(lambda: any(t in (text, text + "/") for t in held()), seconds):
            return 0
        print(f"fm_menu: the text field of {app_name} holds {held()} instead of {text!r}",
              file=sys.stderr)
        return 1
    if command == "titled":
        if wait_for(lambda: any((w.name or "").startswith(rest[0]) for w in children(app)),
                    seconds):
            return 0
        titles = [w.name for w in children(app)]
        print(f"fm_menu: no window of {app_name} titled {rest[0]!r} (there: {titles})",
              file=sys.stderr)
        return 1
    if command == "items":
        items = wait_for(lambda: menu_items(app), seconds)
        for path, _ in items:
            print(" > ".join(path))
        return 0 if items else 1
    if command == "choose":
        wanted = tuple(rest)
        # The item itself is chosen; a GTK 3 submenu on the way is opened first.
        for depth in range(1, len(wanted) + 1):
            prefix = wanted[:depth]
            # The menu that is open, not a menu bar's menu that lists the same items.
            found = wait_for(lambda: [a for p, a in menu_items(app) if p == prefix], seconds)
            if not found:
                seen = [" > ".join(p) for p, _ in menu_items(app)]
                print(f"fm_menu: no item {' > '.join(prefix)} in {seen}", file=sys.stderr)
                return 1
            if depth == len(wanted) or found[0].getRole() == pyatspi.ROLE_MENU:
                activate(found[0])
                time.sleep(0.3)
        return 0
    print(f"fm_menu: unknown command {command}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
