"""Keys pressed through a Wayland compositor's own input, as a keyboard presses them:
kwin's fake input protocol (FakeInput, on $WAYLAND_DISPLAY) or mutter's remote desktop
session (RemoteDesktop, on the session bus). KEYS gives each key's evdev code for the
one and its X keysym for the other."""

import os
import socket
import struct
import sys

from gi.repository import Gio, GLib

# Each key as its evdev code (kwin) and its X keysym (mutter).
KEYS = {
    "Escape": (1, 0xFF1B), "Tab": (15, 0xFF09), "Return": (28, 0xFF0D), "Shift": (42, 0xFFE1),
    "alt": (56, 0xFFE9), "F10": (68, 0xFFC7), "Up": (103, 0xFF52), "Left": (105, 0xFF51),
    "Right": (106, 0xFF53), "Down": (108, 0xFF54),
}
LETTERS = "qwertyuiop", "asdfghjkl", "zxcvbnm"
for row, first in zip(LETTERS, (16, 30, 44)):
    for offset, letter in enumerate(row):
        KEYS[letter] = (first + offset, ord(letter))


class FakeInput:
    """kwin's org_kde_kwin_fake_input, spoken over the Wayland socket by hand."""

    def __init__(self):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"])
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.buffer = b""
        self.send(1, 1, struct.pack("<I", 2))  # wl_display.get_registry -> 2
        name = None
        for object_id, opcode, body in self.until_sync(3):
            if object_id == 2 and opcode == 0:  # wl_registry.global
                global_name, length = struct.unpack_from("<II", body)
                interface = body[8:8 + length - 1].decode()
                if interface == "org_kde_kwin_fake_input":
                    name = global_name
        if name is None:
            sys.exit("the compositor offers no fake input")
        interface = b"org_kde_kwin_fake_input"
        self.send(2, 0, struct.pack("<I", name) + self.string(interface) + struct.pack("<II", 4, 4))
        self.fake = 4
        self.send(self.fake, 0, self.string(b"Scrivlock tests") + self.string(b"keys for the program under test"))
        list(self.until_sync(5))

    @staticmethod
    def string(data):
        data += b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    def send(self, object_id, opcode, body):
        self.sock.sendall(struct.pack("<II", object_id, (8 + len(body)) << 16 | opcode) + body)

    def until_sync(self, callback):
        """The events that come before the compositor answers a wl_display.sync."""
        self.send(1, 0, struct.pack("<I", callback))
        while True:
            while len(self.buffer) >= 8:
                object_id, header = struct.unpack_from("<II", self.buffer)
                size = header >> 16
                if len(self.buffer) < size:
                    break
                body, self.buffer = self.buffer[8:size], self.buffer[size:]
                if object_id == callback:
                    return
                if object_id == 1 and header & 0xFFFF == 0:  # wl_display.error
                    sys.exit(f"protocol error: {body!r}")
                yield object_id, header & 0xFFFF, body
            data = self.sock.recv(65536)
            if not data:
                sys.exit("the compositor closed the connection")
            self.buffer += data

    def key(self, code, pressed):
        self.send(self.fake, 10, struct.pack("<II", code, int(pressed)))
        list(self.until_sync(6))


class RemoteDesktop:
    """mutter's org.gnome.Mutter.RemoteDesktop session."""

    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        path = self.call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession")[0]
        self.session = path
        self.call(path, "org.gnome.Mutter.RemoteDesktop.Session", "Start")
        # The session's keyboard comes into being with its first key, which a client
        # may not yet see: a Shift makes it before the program starts.
        self.key(KEYS["Shift"][1], True)
        self.key(KEYS["Shift"][1], False)

    def call(self, path, interface, method, args=None):
        reply = self.bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, args, None,
                                   Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack() if reply else ()

    def key(self, keysym, pressed):
        self.call(self.session, "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeysym",
                  GLib.Variant("(ub)", (keysym, pressed)))

