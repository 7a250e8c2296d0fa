#!/usr/bin/python3
# A file manager for the real-window tests: owns org.freedesktop.FileManager1 on the session
# bus in DBUS_SESSION_BUS_ADDRESS and writes each ShowItems, ShowFolders or
# ShowItemProperties call as one JSON line to standard output; it shows nothing.
import json
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""
PATH = "/org/freedesktop/FileManager1"
NAME = "org.freedesktop.FileManager1"


def on_call(_bus, _sender, _path, _interface, method, params, invocation):
    uris, startup_id = params.unpack()
    print(json.dumps({"method": method, "uris": uris, "startup_id": startup_id}), flush=True)
    invocation.return_value(None)


def on_bus(bus, _name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    bus.register_object(PATH, info, on_call, None, None)


def on_name(_bus, _name):
    print(json.dumps({"ready": True}), flush=True)


def on_input(channel, _condition):
    if not channel.readline():
        loop.quit()
        return False
    return True


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *_: loop.quit())
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_input)
loop.run()
