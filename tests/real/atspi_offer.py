#!/usr/bin/python3
"""Print what the running "vardino" scans to now: the accessible name of its
scanning frame ("da 5 a 9", "7", or on a lesson's summary "Ancora", "Chiudi"),
or "" while nothing is offered.

Reads one line from stdin per look and answers one line of JSON, {"offer": ...}
or {"error": ...}. The frame is looked for once, then only its name and its
states are read, so that a look takes a few D-Bus calls rather than a walk of
the whole window: a switch pressed on what was read must land in that step.
"""
import json
import re
import sys

import pyatspi

OFFER = re.compile(r"^(da \d+ a \d+|\d+|Ancora|Chiudi)$")
NOT_FRAMES = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY}


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "vardino":
            for fresh in (lambda: app.set_cache_mask(0), app.clear_cache):
                try:
                    fresh()
                except Exception:
                    pass
            return app
    return None


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def find_frame(acc, depth=0):
    """The showing object named as an offer that is neither a button nor a field."""
    if acc.getRole() not in NOT_FRAMES and OFFER.match(acc.name or "") and showing(acc):
        return acc
    if depth < 30:
        for i in range(acc.childCount):
            c = acc.getChildAtIndex(i)
            if c is not None:
                found = find_frame(c, depth + 1)
                if found is not None:
                    return found
    return None


def main():
    frame = None
    for _ in sys.stdin:
        try:
            offer = ""
            if frame is not None:
                try:
                    name = frame.name or ""
                    if showing(frame) and OFFER.match(name):
                        offer = name
                except Exception:  # the object went away
                    frame = None
            if frame is None:
                app = find_app()
                if app is None:
                    raise RuntimeError("vardino is not on the accessibility bus")
                frame = find_frame(app)
                offer = frame.name if frame is not None else ""
            out = {"offer": offer}
        except Exception as e:  # the program may be closing
            frame = None
            out = {"error": str(e)}
        sys.stdout.write(json.dumps(out) + "\n")
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
