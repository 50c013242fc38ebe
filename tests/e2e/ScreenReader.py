#!/usr/bin/python3
"""Scrivlock as a screen reader meets it: through the accessibility bus (AT-SPI).

Usage:
  ScreenReader.py enable
      Asks the bus for accessibility, as a screen reader does; run it before the program starts.
  ScreenReader.py tree
      Checks the main window's tree: the roles, names and relations of its controls.
  ScreenReader.py session WORK CIPHERTOOL TYPING
      Uses the program through the bus: types a key (which the bus must see only as its mask),
      opens, enciphers and saves a text through the menus and the file dialog, converts WORK's
      folder letters in the batch window, opens the About box, types a text into the text
      area, enciphers it and reads it back, and closes the program with Exit. TYPING is
      "keyboard" (xdotool, under X) or "bus" (the editable text interface, anywhere).

Exits 0 when every check holds, and 1 at the first that fails.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import Gio, GLib

TITLE = "Scrivlock"
KEY = " !"
# Capital letters and blanks shifted by the key's codes, 32 and 33, give readable letters.
TYPED = "HELLO WORLD"
TYPED_ENCIPHERED = "hflmoAwprmd"
MASK = "\u25cf"
LETTER = b"Dear Ann,\r\nthe garden gate, at noon."


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def step(name):
    print(f"-- {name}", flush=True)


def until(seconds, what, probe):
    """Polls probe() until it gives a true value, which it returns; fails with what otherwise."""
    deadline = time.monotonic() + seconds
    while True:
        pump()
        try:
            value = probe()
        except GLib.Error:
            value = None  # an object that went away meanwhile
        if value:
            return value
        if time.monotonic() > deadline:
            fail(f"{what} (waited {seconds} s)")
        time.sleep(0.1)


def pump():
    """Delivers the bus's pending events to the listeners."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def enable():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 5000, None)


def application():
    def find():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == TITLE:
                return app
        return None
    return until(20, "the program does not show on the accessibility bus", find)


def shown(acc, role, name):
    return (acc is not None and acc.getRoleName() == role and acc.name == name
            and acc.getState().contains(pyatspi.STATE_SHOWING))


def window(app, role, name, seconds=10):
    """The program's shown top-level window with this role and name."""
    return until(seconds, f"no {role} named \"{name}\" shows",
                 lambda: next((child for child in app if shown(child, role, name)), None))


def gone(app, role, name):
    """Waits for the window to close; a closed dialog may stay on the bus, hidden."""
    until(10, f"the {role} \"{name}\" still shows", lambda: not any(shown(child, role, name) for child in app))


# Views whose items are not searched: the file dialog's lists fill while they show.
ITEM_VIEWS = {"list", "table", "tree", "tree table"}


def descendants(root):
    for child in root:
        if child is None:
            continue
        yield child
        if child.getRoleName() not in ITEM_VIEWS:
            yield from descendants(child)


def control(root, role, name=None):
    """The first control below root with this role (and name)."""
    for acc in descendants(root):
        if acc.getRoleName() == role and (name is None or acc.name == name):
            return acc
    named = "" if name is None else f' named "{name}"'
    fail(f'no {role}{named} in "{root.name}"')


def label_named(root, name):
    return any(acc.getRoleName() == "label" and acc.name == name for acc in descendants(root))


def interfaces(acc):
    return pyatspi.listInterfaces(acc)


def press(acc):
    """Does the control's first action without waiting for it: a command that opens a modal
    dialog answers only once the dialog has closed."""
    address = Gio.bus_get_sync(Gio.BusType.SESSION, None).call_sync(
        "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, None,
        Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    bus.call(acc.app.bus_name, acc.path, "org.a11y.atspi.Action", "DoAction", GLib.Variant("(i)", (0,)),
             None, Gio.DBusCallFlags.NONE, -1, None, None, None)
    bus.flush_sync(None)
    PRESSED.append(bus)  # kept open until the answer comes


PRESSED = []


def choose(frame, item):
    step(f"choose {item}")
    press(control(frame, "menu item", item))


def text(acc):
    return acc.queryText().getText(0, -1)


def type_into(acc, typed, typing):
    """Types into the control, replacing what it holds."""
    if typing == "keyboard":
        acc.queryComponent().grabFocus()
        until(5, f"\"{acc.name}\" does not take the focus", lambda: acc.getState().contains(pyatspi.STATE_FOCUSED))
        subprocess.run(["xdotool", "key", "ctrl+a", "BackSpace"], check=True)
        subprocess.run(["xdotool", "type", "--delay", "5", "--", typed], check=True)
    else:
        editable = acc.queryEditableText()
        editable.setTextContents(typed)


def check_tree():
    step("the main window's controls, as the bus shows them")
    app = application()
    frame = window(app, "frame", TITLE)
    expected = [
        ("label", "Encryption Key:"),
        ("password text", "Encryption Key:"),
        ("check box", "Show key"),
        ("label", "File Length:"),
        ("menu bar", ""),
        ("menu item", "File"),
        ("menu item", "Help"),
    ]
    for role, name in expected:
        control(frame, role, name)
    items = [acc.name for acc in descendants(frame) if acc.getRoleName() == "menu item"]
    designed = ["File", "Encrypt", "Decrypt", "New", "Open Text", "Save Text", "Open Key", "Save Key",
                "Multi Files...", "Exit", "Help", "Description", "Ecryption Method", "About"]
    if items != designed:
        fail(f"the menu items are {items}, not {designed}")

    key = control(frame, "password text")
    labels = [target.name for relation in key.getRelationSet()
              if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
              for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
    if labels != ["Encryption Key:"]:
        fail(f"the key field is labelled by {labels}, not by \"Encryption Key:\"")
    toggle = control(key, "check box", "Show key")
    if toggle.getState().contains(pyatspi.STATE_CHECKED):
        fail("the key shows at start")

    area = text_area(frame)
    if area.description != "The text that Encrypt and Decrypt convert.":
        fail(f"the text area's description is \"{area.description}\"")


def text_area(frame):
    """The text area, named "Text"; its role is "text" once it has its accessible interface."""
    for acc in descendants(frame):
        if acc.name == "Text" and acc.getRoleName() in ("text", "filler"):
            return acc
    fail("no text area named \"Text\"")


class TextEvents:
    """Records what the bus says is inserted into or deleted from one control."""

    def __init__(self, acc):
        self.path = acc.path
        self.texts = []
        pyatspi.Registry.registerEventListener(self.heard, "object:text-changed")

    def heard(self, event):
        if event.source is not None and event.source.path == self.path:
            self.texts.append(event.any_data)

    def close(self):
        pyatspi.Registry.deregisterEventListener(self.heard, "object:text-changed")


def run_session(work, ciphertool, typing):
    app = application()
    frame = window(app, "frame", TITLE)
    key = control(frame, "password text")

    step("type the key: the bus hears only the mask")
    events = TextEvents(key)
    type_into(key, KEY, typing)
    until(5, "the bus heard no text change of the key field", lambda: events.texts)
    time.sleep(0.3)
    pump()
    events.close()
    if any(set(heard) - {MASK} for heard in events.texts):
        fail(f"the bus heard the hidden key: {events.texts}")
    # As many mask characters as the key has, which Where Am I counts.
    if text(key) != MASK * len(KEY):
        fail(f"the hidden key's text reads \"{text(key)}\"")

    step("Open Text through the file dialog")
    with open(os.path.join(work, "letter.txt"), "wb") as letter:
        letter.write(LETTER)
    choose(frame, "Open Text")
    in_file_dialog(app, "Open", "Open", os.path.join(work, "letter.txt"))
    until(5, "the caption does not name the file", lambda: frame.name == f"{TITLE} - {work}/letter.txt")

    step("Encrypt, and Save Text through the file dialog")
    choose(frame, "Encrypt")
    until(5, "the length label does not count the text", lambda: label_named(frame, f"{len(LETTER)} bytes"))
    choose(frame, "Save Text")
    secret = os.path.join(work, "secret.txt")
    in_file_dialog(app, "Save As", "Save", secret)
    expected = enciphered(ciphertool, LETTER)
    until(5, "secret.txt does not hold the enciphered text", lambda: read(secret) == expected)
    until(5, "the caption does not return to the title", lambda: frame.name == TITLE)

    step("Multi Files opens the batch window, whose Encrypt converts the folder")
    letters = os.path.join(work, "letters")
    originals = {name: read(os.path.join(letters, name)) for name in os.listdir(letters)}
    choose(frame, "Multi Files...")
    batch = window(app, "frame", "Batch Conversion")
    for role, name in [("tree", "Folder"), ("list", "Text files"), ("check box", "Exclude Large Files"),
                       ("push button", "Encrypt"), ("push button", "Decrypt"), ("push button", "Pause"),
                       ("push button", "Help"), ("label", "Current File:"), ("label", "File Size:")]:
        control(batch, role, name)
    press(control(batch, "push button", "Encrypt"))
    until(10, "the folder's text files are not enciphered",
          lambda: all(read(os.path.join(letters, name)) == enciphered(ciphertool, content)
                      for name, content in originals.items()))

    step("the About box opens and OK closes it")
    choose(frame, "About")
    about = window(app, "dialog", "About Scrivlock 1.0")
    for role, name in [("push button", "Visit Marrowby Designs"), ("push button", "System Info..."),
                       ("label", "Scrivlock 1.0")]:
        control(about, role, name)
    press(control(about, "push button", "OK"))
    gone(app, "dialog", "About Scrivlock 1.0")

    step("type a text into the text area, Encrypt, and read it back")
    area = text_area(frame)
    for interface in ["Text", "EditableText"]:
        if interface not in interfaces(area):
            fail(f"the text area offers no accessible {interface} interface")
    type_into(area, TYPED, typing)
    until(5, "the text area does not read as typed", lambda: text(area) == TYPED)
    until(5, "the length label does not count the typed text",
          lambda: label_named(frame, f"{len(TYPED)} bytes"))
    choose(frame, "Encrypt")
    until(5, f"the text area reads \"{text(area)}\", not \"{TYPED_ENCIPHERED}\"",
          lambda: text(area) == TYPED_ENCIPHERED)

    step("Exit ends the program")
    choose(frame, "Exit")
    until(10, "the program is still on the bus",
          lambda: not any(a is not None and a.name == TITLE for a in pyatspi.Registry.getDesktop(0)))


def in_file_dialog(app, title, button, path):
    dialog = window(app, "dialog", title)
    name = control(dialog, "text", "File name:")
    name.queryEditableText().setTextContents(path)
    accept = control(dialog, "push button", button)
    # The dialog may go to the file's folder and keep only its name in the field.
    until(5, f"the dialog's {button} button stays disabled", lambda: accept.getState().contains(pyatspi.STATE_ENABLED))
    press(accept)
    gone(app, "dialog", title)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def enciphered(ciphertool, content):
    return subprocess.run([ciphertool, "encrypt", KEY], input=content, capture_output=True, check=True).stdout


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "enable":
        enable()
        return 0
    if command == "tree":
        check_tree()
        print("PASS")
        return 0
    if command == "session" and len(sys.argv) == 5:
        run_session(sys.argv[2], sys.argv[3], sys.argv[4])
        print("PASS")
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
