#!/usr/bin/python3
"""Print the accessible tree of the running "vardino" application as JSON.

With --serve it stays running and prints one tree (one line of JSON, or
{"error": ...}) for each line read from stdin, which saves starting Python for
every look at the window.

Each node: name, role, id (Qt's objectName when exposed), states, text and
caret offset (for text fields), extents (screen x, y, w, h) and children. Exits 2 when the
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


def caret_of(acc):
    try:
        return acc.queryText().caretOffset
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


# Role names that changed between at-spi2-core releases, by role: the tests use
# one name for each role, whichever system they run on. at-spi2-core 2.56
# (Debian 13) calls a push button "button"; 2.46 (Debian 12) "push button".
ROLE_NAMES = {pyatspi.ROLE_PUSH_BUTTON: "push button"}


def role_of(acc):
    return ROLE_NAMES.get(acc.getRole(), None) or acc.getRoleName()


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
        "role": role_of(acc),
        "id": acc_id(acc),
        "states": names,
        "text": text_of(acc),
        "caret": caret_of(acc),
        "extents": ext,
        "children": [],
    }
    if depth < 30:
        for i in range(acc.childCount):
            c = acc.getChildAtIndex(i)
            if c is not None:
                out["children"].append(node(c, depth + 1))
    return out


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "vardino":
            # Nothing runs the event loop here, so cached values would go stale.
            for fresh in (lambda: app.set_cache_mask(0), app.clear_cache):
                try:
                    fresh()
                except Exception:
                    pass
            return app
    return None


def serve():
    for _ in sys.stdin:
        try:
            app = find_app()
            out = node(app) if app is not None else {"error": "vardino is not on the accessibility bus"}
        except Exception as e:  # the program may be closing
            out = {"error": str(e)}
        sys.stdout.write(json.dumps(out) + "\n")
        sys.stdout.flush()
    return 0


def main():
    if sys.argv[1:] == ["--serve"]:
        return serve()
    app = find_app()
    if app is None:
        print("vardino is not on the accessibility bus", file=sys.stderr)
        return 2
    json.dump(node(app), sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
