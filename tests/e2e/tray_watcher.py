#!/usr/bin/python3
# A tray host for the real-window tests, on the session bus in DBUS_SESSION_BUS_ADDRESS.
# Driven by JSON lines on standard input, each {"n": <number>, "op": <name>, ...}, answered
# by one JSON line {"reply": n, ...} (or {"reply": n, "error": text}) on standard output.
# Besides the replies it writes {"registered": <service>} for every RegisterStatusNotifierItem
# and {"signal": <name>, "sender": <unique name>, "args": [...]} for every signal of a
# StatusNotifierItem or a dbusmenu.
#   own                      own org.kde.StatusNotifierWatcher (until then there is none)
#   props {service}          GetAll of the item at /StatusNotifierItem
#   activate / secondary {service, x, y}
#   layout {service, path}   GetLayout(0, -1, []) of the menu at `path`
#   event {service, path, id, event}
#   exists {service}         whether the name has an owner
import json
import sys

from gi.repository import Gio, GLib

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""
WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
items = []


def out(record):
    print(json.dumps(record, ensure_ascii=False), flush=True)


def plain(value):
    """Unpacked D-Bus values as JSON: byte arrays and tuples as lists."""
    if isinstance(value, (bytes, bytearray)):
        return list(value)
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    return value


def node(layout):
    ident, props, children = layout
    return {"id": ident, "props": plain(props), "children": [node(c) for c in children]}


def on_watcher_call(_bus, sender, _path, _iface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        service = params.unpack()[0]
        items.append(service)
        out({"registered": service, "sender": sender})
    invocation.return_value(None)


def on_watcher_get(_bus, _sender, _path, _iface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def on_signal(_bus, sender, _path, iface, name, params):
    out({"signal": name, "interface": iface, "sender": sender, "args": plain(params.unpack())})


def call(service, path, iface, method, args, reply_type):
    result = bus.call_sync(service, path, iface, method, args,
                           GLib.VariantType(reply_type) if reply_type else None,
                           Gio.DBusCallFlags.NONE, 10000, None)
    return result.unpack() if result is not None else None


def run(request):
    op = request["op"]
    if op == "own":
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        bus.register_object("/StatusNotifierWatcher", info, on_watcher_call, on_watcher_get, None)
        owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                              GLib.Variant("(su)", (WATCHER, 4)), GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE,
                              10000, None).unpack()[0]
        return {"owned": owned == 1}
    service = request.get("service")
    if op == "props":
        (props,) = call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                        GLib.Variant("(s)", (ITEM,)), "(a{sv})")
        return {"props": plain(props)}
    if op in ("activate", "secondary"):
        method = "Activate" if op == "activate" else "SecondaryActivate"
        call(service, "/StatusNotifierItem", ITEM, method, GLib.Variant("(ii)", (request["x"], request["y"])), None)
        return {}
    if op == "layout":
        revision, layout = call(service, request["path"], MENU, "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
                                "(u(ia{sv}av))")
        return {"revision": revision, "layout": node(layout)}
    if op == "event":
        call(service, request["path"], MENU, "Event",
             GLib.Variant("(isvu)", (request["id"], request["event"], GLib.Variant("i", 0), 0)), None)
        return {}
    if op == "exists":
        (owned,) = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                        GLib.Variant("(s)", (service,)), "(b)")
        return {"exists": owned}
    raise ValueError("unknown op " + op)


def on_input(channel, _condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    request = json.loads(line)
    try:
        reply = run(request)
    except GLib.Error as error:
        reply = {"error": error.message}
    reply["reply"] = request["n"]
    out(reply)
    return True


for interface in (ITEM, MENU):
    bus.signal_subscribe(None, interface, None, None, None, Gio.DBusSignalFlags.NONE, on_signal)
loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_input)
out({"ready": True})
loop.run()
