#!/usr/bin/python3
"""Runs Orca (/usr/bin/orca, with the arguments given) with its --debug-file
written a line at a time, so that a test can follow what Orca says while it runs.
Orca opens that file itself and Python would buffer it in blocks."""
import builtins
import runpy
import sys

_debug_file = sys.argv[sys.argv.index("--debug-file") + 1] if "--debug-file" in sys.argv else None
_open = builtins.open


def _open_lined(file, mode="r", buffering=-1, *args, **kwargs):
    if file == _debug_file and "w" in mode:
        buffering = 1
    return _open(file, mode, buffering, *args, **kwargs)


builtins.open = _open_lined
sys.argv[0] = "/usr/bin/orca"
runpy.run_path("/usr/bin/orca", run_name="__main__")
