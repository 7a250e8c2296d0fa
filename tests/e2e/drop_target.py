#!/usr/bin/python3
# A drop target for the real-window tests: a GTK 3 window titled "drop target" at the
# geometry given as "WxH+X+Y" (argument 1) that takes drops of text/uri-list and image/png
# or image/jpeg. For each drop it writes one JSON line to standard output: the types
# offered, the URIs received, and the picture's bytes in base64 with their type. A line
# {"ready": true} says the window is mapped.
import base64
import json
import re
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

width, height, x, y = map(int, re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)$", sys.argv[1]).groups())
WANTED = ["text/uri-list", "image/png", "image/jpeg"]
drop = {}


def emit(record):
    print(json.dumps(record), flush=True)


def on_motion(widget, context, _x, _y, time):
    Gdk.drag_status(context, Gdk.DragAction.COPY, time)
    return True


def on_drop(widget, context, _x, _y, time):
    offered = [str(t) for t in context.list_targets()]
    wanted = [t for t in WANTED if t in offered]
    drop.clear()
    drop.update({"offered": offered, "waiting": list(wanted), "context": context, "time": time})
    if not wanted:
        emit({"offered": offered})
        Gtk.drag_finish(context, False, False, time)
        return True
    for target in wanted:
        widget.drag_get_data(context, Gdk.Atom.intern(target, False), time)
    return True


def on_data(_widget, context, _x, _y, data, _info, time):
    target = str(data.get_target())
    if target == "text/uri-list":
        drop["uris"] = list(data.get_uris() or [])
    else:
        drop["picture"] = {"type": target, "base64": base64.b64encode(data.get_data() or b"").decode()}
    drop["waiting"].remove(target)
    if not drop["waiting"]:
        emit({k: drop[k] for k in ("offered", "uris", "picture") if k in drop})
        Gtk.drag_finish(context, True, False, time)


window = Gtk.Window(title="drop target")
window.set_default_size(width, height)
window.move(x, y)
area = Gtk.EventBox()
area.add(Gtk.Label(label="drop target"))
window.add(area)
area.drag_dest_set(0, [], Gdk.DragAction.COPY)
area.connect("drag-motion", on_motion)
area.connect("drag-drop", on_drop)
area.connect("drag-data-received", on_data)
window.connect("destroy", Gtk.main_quit)
window.connect("map-event", lambda *_: emit({"ready": True}))
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_HUP,
                  lambda *_: Gtk.main_quit())
window.show_all()
Gtk.main()
