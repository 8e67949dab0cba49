#!/usr/bin/python3
"""Gives headless mutter's seat a keyboard, which Wayland programs need
before they may copy: a remote-desktop session with its virtual keyboard,
held until standard input ends. Prints "ready" once the keyboard exists."""
import sys

from gi.repository import Gio, GLib

NAME = "org.gnome.Mutter.RemoteDesktop"
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
(session,) = bus.call_sync(NAME, "/org/gnome/Mutter/RemoteDesktop", NAME, "CreateSession",
                           None, GLib.VariantType("(o)"), 0, -1).unpack()
bus.call_sync(NAME, session, f"{NAME}.Session", "Start", None, None, 0, -1)
# The keyboard device appears with its first key: Shift, pressed and released.
for pressed in (True, False):
    bus.call_sync(NAME, session, f"{NAME}.Session", "NotifyKeyboardKeysym",
                  GLib.Variant("(ub)", (0xFFE1, pressed)), None, 0, -1)
print("ready", flush=True)
sys.stdin.read()
