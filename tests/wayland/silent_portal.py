#!/usr/bin/python3
# A settings portal that takes every call and never answers it: it owns the
# portal's bus name, keeps each call open, and writes one line per call to the
# file named first ("Read org.gnome.desktop.interface text-scaling-factor"), so
# that a test can tell the program did ask. Ends at SIGTERM.
import signal
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <method name="ReadAll"><arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/></method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

calls = open(sys.argv[1], "a", buffering=1)
kept = []  # the calls left open, never answered
loop = GLib.MainLoop()


def on_call(connection, sender, path, interface, method, parameters, invocation):
    calls.write(" ".join([method] + [str(p) for p in parameters.unpack()]) + "\n")
    kept.append(invocation)


def on_property(connection, sender, path, interface, name):
    calls.write("Get " + name + "\n")
    return None  # never reached in the usual way: the property has no answer either


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/org/freedesktop/portal/desktop", info, on_call, None, None)


def on_name(connection, name):
    calls.write("owned " + name + "\n")


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                 Gio.BusNameOwnerFlags.REPLACE, on_bus, on_name, lambda *a: loop.quit())
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
loop.run()
