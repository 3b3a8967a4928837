#!/usr/bin/python3
"""Print each offer the running "vardino" makes as it makes it: every change of
an accessible name to an offer's words ("da 5 a 9", "7") is one line of JSON,
{"offer": ..., "t": seconds}, with the time it arrived (a monotonic clock).

Events, not looks: an offer is seen however short it lasts and however slow
the machine is. Prints {"ready": true} once it listens, and ends when stdin
closes.
"""
import json
import re
import sys
import threading
import time

import pyatspi
from gi.repository import GLib

OFFER = re.compile(r"^(da \d+ a \d+|\d+)$")


def emit(record):
    sys.stdout.write(json.dumps(record) + "\n")
    sys.stdout.flush()


def on_name(event):
    try:
        name = event.any_data if isinstance(event.any_data, str) else event.source.name
        app = event.host_application.name if event.host_application is not None else ""
    except Exception:  # the object went away
        return
    if app == "vardino" and OFFER.match(name or ""):
        emit({"offer": name, "t": time.monotonic()})


def main():
    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    loop = GLib.MainLoop()

    def wait_for_stdin():
        for _ in sys.stdin:
            pass
        GLib.idle_add(loop.quit)

    threading.Thread(target=wait_for_stdin, daemon=True).start()
    GLib.idle_add(lambda: emit({"ready": True}) or False)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
