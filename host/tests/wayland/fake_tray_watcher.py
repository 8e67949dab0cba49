#!/usr/bin/python3
"""A stand-in for a panel's StatusNotifierWatcher with a host showing the
items, for tests on a private session bus.

Prints "ready" once it owns the watcher's name and "registered NAME" for
each item. A line "leave" on standard input makes its host go away (the
property turns false and StatusNotifierHostUnregistered is emitted). Ends
with standard input.
"""
import sys

from gi.repository import Gio, GLib

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
XML = """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>"""

bus = Gio.bus_get_sync(Gio.BusType.SESSION)
state = {"host": True}


def on_call(conn, sender, path, interface, method, params, invocation):
    print(f"registered {params.unpack()[0]}", flush=True)
    invocation.return_value(None)


def on_get(conn, sender, path, interface, name):
    return GLib.Variant("b", state["host"])


def on_input(channel, condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    if line.strip() == "leave":
        state["host"] = False
        bus.emit_signal(None, PATH, NAME, "StatusNotifierHostUnregistered", None)
    return True


node = Gio.DBusNodeInfo.new_for_xml(XML)
bus.register_object(PATH, node.interfaces[0], on_call, on_get, None)
loop = GLib.MainLoop()
Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE,
                               lambda *_: print("ready", flush=True), lambda *_: loop.quit())
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
loop.run()
