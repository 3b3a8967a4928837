#!/usr/bin/python3
"""Print the accessible tree of the running "vardino" application as JSON.

Each node: name, role, id (Qt's objectName when exposed), states, text (for
text fields), extents (screen x, y, w, h) and children. Exits 2 when the
application is not (yet) on the accessibility bus.
"""
import json
import sys

import pyatspi


def text_of(acc):
    try:
        t = acc.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return None


def acc_id(acc):
    try:
        i = acc.accessibleId
        if i:
            return i
    except Exception:
        pass
    try:
        attrs = dict(a.split(":", 1) for a in acc.getAttributes() if ":" in a)
        return attrs.get("id", "")
    except Exception:
        return ""


def node(acc, depth=0):
    states = acc.getState()
    names = [pyatspi.stateToString(s) for s in states.getStates()]
    try:
        e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        ext = [e.x, e.y, e.width, e.height]
    except Exception:
        ext = None
    out = {
        "name": acc.name,
        "role": acc.getRoleName(),
        "id": acc_id(acc),
        "states": names,
        "text": text_of(acc),
        "extents": ext,
        "children": [],
    }
    if depth < 30:
        for i in range(acc.childCount):
            c = acc.getChildAtIndex(i)
            if c is not None:
                out["children"].append(node(c, depth + 1))
    return out


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "vardino":
            json.dump(node(app), sys.stdout)
            return 0
    print("vardino is not on the accessibility bus", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
