#!/usr/bin/python3
"""A stand-in for the desktop portal's GlobalShortcuts interface, for tests
on a private session bus.

Usage: fake_portal.py accept|refuse
  accept: BindShortcuts binds every shortcut asked for;
  refuse: the user "cancels" the dialog (response 1).
Prints "ready" once it owns the portal's name and "bound ID TRIGGER" for
each shortcut bound. Each line "activate ID" on standard input emits
Activated for that shortcut in the last session. Ends with standard input.
"""
import sys

from gi.repository import Gio, GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
XML = """<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""

mode = sys.argv[1] if len(sys.argv) > 1 else "accept"
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
sessions = []


def request_path(sender, options):
    token = options["handle_token"]
    return f"{PATH}/request/{sender[1:].replace('.', '_')}/{token}"


def respond(path, code, results):
    # The portal answers after the call returned, as a real one does.
    def emit():
        bus.emit_signal(None, path, "org.freedesktop.portal.Request", "Response",
                        GLib.Variant("(ua{sv})", (code, results)))
        return False
    GLib.idle_add(emit)


def on_call(conn, sender, path, interface, method, params, invocation):
    args = params.unpack()
    if method == "CreateSession":
        options = args[0]
        handle = request_path(sender, options)
        session = f"{PATH}/session/{sender[1:].replace('.', '_')}/{options['session_handle_token']}"
        sessions.append(session)
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        respond(handle, 0, {"session_handle": GLib.Variant("s", session)})
    elif method == "BindShortcuts":
        session, shortcuts, _parent, options = args
        handle = request_path(sender, options)
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        if mode == "refuse":
            respond(handle, 1, {})
            return
        bound = []
        for shortcut_id, props in shortcuts:
            trigger = props.get("preferred_trigger", "")
            bound.append((shortcut_id, {"description": GLib.Variant("s", props.get("description", "")),
                                        "trigger_description": GLib.Variant("s", trigger)}))
            print(f"bound {shortcut_id} {trigger}", flush=True)
        respond(handle, 0, {"shortcuts": GLib.Variant("a(sa{sv})", bound)})


def on_get(conn, sender, path, interface, name):
    return GLib.Variant("u", 1)


def on_input(channel, condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    words = line.split()
    if len(words) == 2 and words[0] == "activate" and sessions:
        bus.emit_signal(None, PATH, "org.freedesktop.portal.GlobalShortcuts", "Activated",
                        GLib.Variant("(osta{sv})", (sessions[-1], words[1], 0, {})))
    return True


node = Gio.DBusNodeInfo.new_for_xml(XML)
bus.register_object(PATH, node.interfaces[0], on_call, on_get, None)
loop = GLib.MainLoop()
Gio.bus_own_name_on_connection(bus, PORTAL, Gio.BusNameOwnerFlags.NONE,
                               lambda *_: print("ready", flush=True), lambda *_: loop.quit())
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
loop.run()
