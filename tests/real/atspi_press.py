#!/usr/bin/python3
"""Press the showing push button named NAME in the running "vardino", as an
assistive tool would: through its accessible action, with no pointer at all.

Exits 0 when pressed, 3 when no such button is showing, 2 when the program is
not on the accessibility bus.
"""
import sys

import pyatspi


def find_button(acc, name, depth=0):
    if acc is None or depth > 30:
        return None
    try:
        showing = acc.getState().contains(pyatspi.STATE_SHOWING)
        if acc.getRole() == pyatspi.ROLE_PUSH_BUTTON and acc.name == name and showing:
            return acc
        for i in range(acc.childCount):
            found = find_button(acc.getChildAtIndex(i), name, depth + 1)
            if found is not None:
                return found
    except Exception:
        return None
    return None


def main():
    if len(sys.argv) != 2:
        print("usage: atspi_press.py NAME", file=sys.stderr)
        return 1
    desktop = pyatspi.Registry.getDesktop(0)
    app = None
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == "vardino":
            app = a
    if app is None:
        print("vardino is not on the accessibility bus", file=sys.stderr)
        return 2
    button = find_button(app, sys.argv[1])
    if button is None:
        print("no showing button named %r" % sys.argv[1], file=sys.stderr)
        return 3
    button.queryAction().doAction(0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
