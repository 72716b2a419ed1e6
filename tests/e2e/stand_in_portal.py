#!/usr/bin/python3
"""A stand-in for the desktop portal's screenshot and file chooser, on a private session bus
of a test.

Answers org.freedesktop.portal.Screenshot.Screenshot on the Request object named by the
caller's handle token, as the portal does, with a fresh copy of a picture; and
org.freedesktop.portal.FileChooser.OpenFile with the file named in the file `choose` of its
folder (the user's pick), or the user's cancel when there is none. What it does with the
next screenshot request is read from the file `mode` in its folder:
  answer  a copy of the picture, written to a new file of its own (the default)
  cancel  the user's cancel (response 1)
  hold    nothing until a file `release` appears, then the answer
Every request is appended to `requests.jsonl` (its parent window, options and the file
written). Prints "ready" once it owns the portal's name.
"""
import json
import os
import shutil
import sys

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
REQUEST = "org.freedesktop.portal.Request"


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass


class Screenshot(dbus.service.Object):
    def __init__(self, bus, folder, picture):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus = bus
        self.folder = folder
        self.picture = picture
        self.count = 0

    @dbus.service.method("org.freedesktop.portal.Screenshot", in_signature="sa{sv}",
                         out_signature="o", sender_keyword="sender")
    def Screenshot(self, parent, options, sender=None):
        token = str(options.get("handle_token", "t%d" % self.count))
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (
            sender[1:].replace(".", "_"), token)
        self.count += 1
        mode = "answer"
        try:
            with open(os.path.join(self.folder, "mode")) as f:
                mode = f.read().strip() or "answer"
        except FileNotFoundError:
            pass
        shot = os.path.join(self.folder, "shot-%d.png" % self.count)
        if mode != "cancel":
            shutil.copyfile(self.picture, shot)
        with open(os.path.join(self.folder, "requests.jsonl"), "a") as log:
            log.write(json.dumps({
                "parent": str(parent),
                "options": {str(k): (bool(v) if isinstance(v, dbus.Boolean) else str(v))
                            for k, v in options.items()},
                "file": shot if mode != "cancel" else None,
            }) + "\n")
        request = Request(self.bus, path)

        def answer():
            if mode == "hold" and not os.path.exists(os.path.join(self.folder, "release")):
                return True
            if mode == "cancel":
                request.Response(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
            else:
                request.Response(dbus.UInt32(0), dbus.Dictionary(
                    {"uri": "file://" + shot}, signature="sv"))
            request.remove_from_connection()
            return False

        GLib.timeout_add(20, answer)
        return dbus.ObjectPath(path)

    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}",
                         out_signature="o", sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender=None):
        token = str(options.get("handle_token", "t%d" % self.count))
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (
            sender[1:].replace(".", "_"), token)
        self.count += 1
        try:
            with open(os.path.join(self.folder, "choose")) as f:
                chosen = f.read().strip()
        except FileNotFoundError:
            chosen = ""
        with open(os.path.join(self.folder, "requests.jsonl"), "a") as log:
            log.write(json.dumps({"method": "OpenFile", "parent": str(parent),
                                  "title": str(title), "file": chosen or None}) + "\n")

        # Sent to the caller alone, as the portal does: GTK listens without a match rule.
        def answer():
            message = dbus.lowlevel.SignalMessage(path, REQUEST, "Response")
            if chosen:
                message.append(dbus.UInt32(0), dbus.Dictionary(
                    {"uris": dbus.Array(["file://" + chosen], signature="s")}, signature="sv"),
                    signature="ua{sv}")
            else:
                # With its empty list of files: GTK 4.8 reads the list on a cancel too.
                message.append(dbus.UInt32(1), dbus.Dictionary(
                    {"uris": dbus.Array([], signature="s")}, signature="sv"),
                    signature="ua{sv}")
            message.set_destination(sender)
            self.bus.send_message(message)
            return False

        GLib.timeout_add(20, answer)
        return dbus.ObjectPath(path)


def main():
    folder, picture = sys.argv[1], sys.argv[2]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(PORTAL, bus, do_not_queue=True)
    service = Screenshot(bus, folder, picture)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, service


if __name__ == "__main__":
    main()
