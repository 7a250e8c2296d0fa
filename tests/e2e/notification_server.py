#!/usr/bin/python3
# A notification server for the real-window tests: owns org.freedesktop.Notifications on
# the session bus in DBUS_SESSION_BUS_ADDRESS, answers Notify with ids 1, 2, … and writes
# each notice as one JSON line to standard output. A line "invoke <id> <action>" on
# standard input sends ActionInvoked(id, action), as a click on the notice would.
import json
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"
state = {"next": 1, "bus": None}


def on_call(bus, sender, path, interface, method, params, invocation):
    if method == "Notify":
        app, _replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        nid = state["next"]
        state["next"] += 1
        print(json.dumps({"id": nid, "app": app, "icon": icon, "summary": summary, "body": body,
                          "actions": actions, "hints": {k: str(v) for k, v in hints.items()}}), flush=True)
        invocation.return_value(GLib.Variant("(u)", (nid,)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("recorder", "velumo-tests", "1", "1.2")))
    else:
        invocation.return_value(None)


def on_bus(bus, _name):
    state["bus"] = bus
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    bus.register_object(PATH, info, on_call, None, None)


def on_name(_bus, _name):
    print(json.dumps({"ready": True}), flush=True)


def on_input(channel, _condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    parts = line.split()
    if len(parts) == 3 and parts[0] == "invoke":
        state["bus"].emit_signal(None, PATH, NAME, "ActionInvoked", GLib.Variant("(us)", (int(parts[1]), parts[2])))
        state["bus"].flush_sync(None)
    return True


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *_: loop.quit())
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_input)
loop.run()
