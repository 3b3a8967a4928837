#!/usr/bin/python3
"""Press a key with xdotool and print, as a JSON list, the items of the first
popup menu that the accessibility bus then reports as shown or focused.

Qt lists no popup among the application's children, so the menu is found the
way a screen reader finds it: from the event it sends when it opens. Prints []
when no menu showed within the time-out (seconds, 5 unless given).

    atspi_menu.py KEY [TIMEOUT]
"""
import json
import subprocess
import sys

import pyatspi
from gi.repository import GLib

EVENTS = ("object:state-changed:showing", "object:state-changed:focused", "focus:")


def main():
    key = sys.argv[1]
    timeout = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    items = []

    def on_event(event):
        if items:
            return
        try:
            role = event.source.getRoleName()
            menu = event.source if role in ("popup menu", "menu") else None
            if menu is None and role == "menu item":
                menu = event.source.parent
            if menu is None or menu.childCount == 0:
                return
            for i in range(menu.childCount):
                name = menu.getChildAtIndex(i).name
                if name:
                    items.append(name.split("\t")[0])
        except Exception:  # the menu may be closing
            return
        if items:
            pyatspi.Registry.stop()

    for event in EVENTS:
        pyatspi.Registry.registerEventListener(on_event, *([event]))
    # The key goes once the listeners are in place.
    GLib.timeout_add(300, lambda: subprocess.run(["xdotool", "key", key], check=False) and False)
    GLib.timeout_add(int(timeout * 1000), lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    print(json.dumps(items))
    return 0


if __name__ == "__main__":
    sys.exit(main())
