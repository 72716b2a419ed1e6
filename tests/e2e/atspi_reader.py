#!/usr/bin/python3
"""Reads what the program's web view exposes to assistive technology over AT-SPI.

  atspi_reader.py tree     prints the page's accessible tree as JSON
  atspi_reader.py events   prints one JSON line per event a screen reader listens to, until killed

WebKit keeps the page's tree in the web process under a name of its own on the accessibility
bus; the GTK in use cannot hang it under the window, so the reader goes to that name directly,
as a screen reader's lookup by event source does.
"""
import json
import sys

import dbus
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

ACCESSIBLE = "org.a11y.atspi.Accessible"


def a11y_bus():
    session = dbus.SessionBus()
    address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
    return dbus.bus.BusConnection(str(address))


def role_of(obj):
    # WebKit leaves the role's name empty; its number is what readers go by.
    return Atspi.role_get_name(Atspi.Role(int(obj.GetRole(dbus_interface=ACCESSIBLE))))


def state_names(bits):
    names = []
    for word, value in enumerate(bits):
        for bit in range(32):
            if value & (1 << bit):
                try:
                    names.append(Atspi.StateType(word * 32 + bit).value_nick)
                except ValueError:
                    names.append(str(word * 32 + bit))
    return names


def web_root(bus):
    """The page's document, found below the web process's root (a socket)."""
    for name in bus.list_names():
        if "WebProcess" not in name:
            continue
        owner = bus.get_name_owner(name)
        level = [(owner, path) for path in candidate_paths(bus, owner, "/org/a11y/webkit/accessible")]
        for _ in range(4):
            below = []
            for child_bus, child_path in level:
                obj = bus.get_object(child_bus, child_path, introspect=False)
                if role_of(obj) == "document web":
                    return str(child_bus), str(child_path)
                below += [(str(b), str(p)) for b, p in obj.GetChildren(dbus_interface=ACCESSIBLE)]
            level = below
    return None


def candidate_paths(bus, owner, prefix):
    import xml.etree.ElementTree as ET

    obj = bus.get_object(owner, prefix, introspect=False)
    xml = obj.Introspect(dbus_interface="org.freedesktop.DBus.Introspectable")
    return [prefix + "/" + node.get("name") for node in ET.fromstring(str(xml)).findall("node")]


def node(bus, name, path, depth=0):
    obj = bus.get_object(name, path, introspect=False)
    props = dbus.Interface(obj, "org.freedesktop.DBus.Properties")
    out = {
        "role": role_of(obj),
        "name": str(props.Get(ACCESSIBLE, "Name")),
        "description": str(props.Get(ACCESSIBLE, "Description")),
        "states": state_names(obj.GetState(dbus_interface=ACCESSIBLE)),
        "attributes": {str(k): str(v) for k, v in obj.GetAttributes(dbus_interface=ACCESSIBLE).items()},
        "text": node_text(obj),
        "children": [],
    }
    if depth < 80:
        for child_bus, child_path in obj.GetChildren(dbus_interface=ACCESSIBLE):
            out["children"].append(node(bus, str(child_bus), str(child_path), depth + 1))
    return out


def node_text(obj):
    try:
        count = dbus.Interface(obj, "org.freedesktop.DBus.Properties").Get("org.a11y.atspi.Text", "CharacterCount")
        return str(obj.GetText(0, count, dbus_interface="org.a11y.atspi.Text"))
    except dbus.DBusException:
        return ""


def tree():
    bus = a11y_bus()
    root = web_root(bus)
    if root is None:
        print("null")
        return
    print(json.dumps(node(bus, *root)))


EVENTS = [
    "object:state-changed:focused",
    "object:state-changed:pressed",
    "object:state-changed:expanded",
    "object:state-changed:checked",
    "object:text-changed",
    "object:children-changed",
    "object:announcement",
]


def attributes_of(accessible):
    try:
        return dict(accessible.get_attributes() or {})
    except GLib.Error:
        return {}


def live_of(accessible):
    """The live setting an event's source sits in: its own, or a container's."""
    attributes = attributes_of(accessible)
    return attributes.get("container-live") or attributes.get("live") or ""


def text_of(accessible):
    try:
        return Atspi.Text.get_text(accessible, 0, Atspi.Text.get_character_count(accessible))
    except (GLib.Error, TypeError):
        return ""


def on_event(event):
    source = event.source
    # WebKit announces no change of a name that comes from text; what is read is read afresh.
    source.clear_cache()
    try:
        role, name = source.get_role_name(), source.get_name()
    except GLib.Error:
        role, name = "", ""
    data, child = "", None
    if isinstance(event.any_data, str):
        data = event.any_data
    elif isinstance(event.any_data, Atspi.Accessible):
        try:
            child = {"role": event.any_data.get_role_name(), "name": event.any_data.get_name(), "text": text_of(event.any_data)}
        except GLib.Error:
            child = None
    line = {"type": event.type, "detail1": event.detail1, "role": role, "name": name, "data": data, "child": child,
            "live": live_of(source)}
    print(json.dumps(line), flush=True)


def events():
    listener = Atspi.EventListener.new(on_event)
    for kind in EVENTS:
        listener.register(kind)
    print(json.dumps({"type": "ready"}), flush=True)
    Atspi.event_main()


if __name__ == "__main__":
    {"tree": tree, "events": events}[sys.argv[1]]()
