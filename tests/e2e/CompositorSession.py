#!/usr/bin/python3
"""Scrivlock under a real Wayland compositor, driven by keys alone.

Usage:
  CompositorSession.py COMPOSITOR PROGRAM WORK
      Starts PROGRAM as a Wayland client of $WAYLAND_DISPLAY in WORK, with its output
      written to WORK/program.log, and reaches every item of both menus with
      F10, the arrows and Enter, pressed through the compositor's own input
      (CompositorKeys.py). The windows are followed through the compositor's log of the
      protocol, WORK/compositor.log (WAYLAND_DEBUG=server): each dialog must be transient
      for its owner, Multi Files with the batch window open must give that window the
      keyboard (where the compositor grants it), Exit must end the program with status 0,
      and the program must write nothing.

Exits 0 when every check holds, and 1 at the first that fails.
"""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import CompositorKeys  # noqa: E402

TITLE = "Scrivlock"
# Items in the order the arrows reach them; separators are passed over.
FILE = ["Encrypt", "Decrypt", "New", "Open Text", "Save Text", "Open Key", "Save Key", "Multi Files...", "Exit"]
HELP = ["Description", "Ecryption Method", "About"]
# A line of WAYLAND_DEBUG's: a timestamp in brackets, then an event sent (->) or a request.
MESSAGE = re.compile(r"^\[ *[0-9.]+\] +(?:-> )?(.*)$")
CALL = re.compile(r"^(\w+)@(\d+)\.(\w+)\((.*)\)$")


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def step(name):
    print(f"-- {name}", flush=True)


class Toplevel:
    def __init__(self, surface):
        self.surface = surface
        self.title = None
        self.parent = None
        self.alive = True


class Windows:
    """The program's top-level windows as the compositor's log of the protocol tells them,
    its other lines passed over. Not the program's own log: a Qt 6.4 client that logs
    writes a line between taking a frame event and handling it, and a window hidden
    meanwhile destroys the frame callback twice and aborts."""

    def __init__(self, log):
        self.log = log
        self.offset = 0
        self.surfaces = {}  # xdg_surface id -> wl_surface id
        self.toplevels = {}  # xdg_toplevel id -> its live Toplevel
        self.all = []
        self.focus = None  # the wl_surface that has the keyboard

    def update(self):
        with open(self.log, encoding="utf-8", errors="replace") as log:
            log.seek(self.offset)
            lines = log.readlines()
            if lines and not lines[-1].endswith("\n"):
                lines.pop()  # the rest comes with the next read
            self.offset += sum(len(line.encode("utf-8", errors="replace")) for line in lines)
        for line in lines:
            message = MESSAGE.match(line)
            call = message and CALL.match(message.group(1))
            if call:
                self.heard(call.group(1), int(call.group(2)), call.group(3), call.group(4))

    def heard(self, interface, number, name, args):
        ids = [int(n) for n in re.findall(r"@(\d+)", args)]
        if interface == "xdg_wm_base" and name == "get_xdg_surface":
            self.surfaces[ids[0]] = ids[1]
        elif interface == "xdg_surface" and name == "get_toplevel":
            self.toplevels[ids[0]] = Toplevel(self.surfaces.get(number))
            self.all.append(self.toplevels[ids[0]])
        elif interface == "xdg_toplevel" and number in self.toplevels:
            toplevel = self.toplevels[number]
            if name == "set_title":
                toplevel.title = args.strip('"')
            elif name == "set_parent":
                toplevel.parent = self.toplevels.get(ids[0]) if ids else None
            elif name == "destroy":
                toplevel.alive = False
                del self.toplevels[number]
        elif interface == "wl_keyboard" and name == "enter":
            self.focus = ids[0] if ids else None  # a surface gone meanwhile is "nil"
        elif interface == "wl_keyboard" and name == "leave":
            self.focus = None

    def shown(self, title):
        return next((t for t in self.toplevels.values() if t.title == title), None)

    def active(self):
        """The title of the top-level window that has the keyboard, if one has."""
        return next((t.title for t in self.toplevels.values() if t.surface == self.focus), None)


class Session:
    def __init__(self, compositor, program, work):
        self.compositor = compositor
        self.keys = CompositorKeys.FakeInput() if compositor == "kwin" else CompositorKeys.RemoteDesktop()
        self.kwin = compositor == "kwin"
        self.output = os.path.join(work, "program.log")
        environment = dict(os.environ, QT_QPA_PLATFORM="wayland")
        with open(self.output, "w") as output:
            self.program = subprocess.Popen([program], cwd=work, env=environment, stdout=output,
                                            stderr=subprocess.STDOUT)
        self.windows = Windows(os.path.join(work, "compositor.log"))

    def said(self):
        """The lines the program has written."""
        with open(self.output, encoding="utf-8", errors="replace") as output:
            return output.read().splitlines()

    def until(self, seconds, what, probe):
        deadline = time.monotonic() + seconds
        while True:
            self.windows.update()
            value = probe()
            if value:
                return value
            if self.program.poll() is not None and probe != self.ended:
                said = "".join(f"\n  {line}" for line in self.said()[-20:])
                fail(f"{what}: the program ended with status {self.program.returncode}{said}")
            if time.monotonic() > deadline:
                fail(f"{what} (waited {seconds} s)")
            time.sleep(0.05)

    def ended(self):
        return self.program.poll() is not None

    def press(self, *chords):
        for chord in chords:
            codes = [CompositorKeys.KEYS[name][0 if self.kwin else 1] for name in chord.split("+")]
            for code in codes:
                self.keys.key(code, True)
            for code in reversed(codes):
                self.keys.key(code, False)
            time.sleep(0.05)

    def active_is(self, title):
        # kwin gives the keyboard to no window once a menu has closed, until the next key.
        self.until(10, f'"{title}" does not get the keyboard', lambda: self.active_any() == title)

    def press_until(self, chord, done, ready=(lambda: True, ""), seconds=4):
        """Presses the chord, once ready, until it is done: again where the compositor let
        a key go by under load, as a user would, three times at most. False if never done."""
        is_ready, unready = ready
        for attempt in range(3):
            self.until(10, unready, lambda: done() or is_ready())
            if done():
                return True
            if attempt:
                step(f"{chord} again")
            self.press(chord)
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                self.windows.update()
                if done():
                    return True
                time.sleep(0.05)
        return False

    def switch_to(self, title):
        """Alt+Tab to the window."""
        if not self.press_until("alt+Tab", lambda: self.active_any() == title):
            fail(f'"{title}" does not get the keyboard by Alt+Tab')

    def active_any(self):
        if self.kwin and self.windows.focus is None:
            self.press("Shift")
        return self.windows.active()

    def choose(self, menu, item):
        """Chooses the item with F10, Right to its menu, Down to it and Enter."""
        step(f"choose {item}")
        self.active_is(TITLE)
        items = FILE if menu == "File" else HELP
        self.press("F10", *(["Right"] if menu == "Help" else []), *["Down"] * (items.index(item) + 1), "Return")

    def dialog(self, title, owner=TITLE):
        """Waits for the window, which must be transient for its owner."""
        window = self.until(10, f'no window "{title}" opens', lambda: self.windows.shown(title))
        parent = window.parent.title if window.parent else None
        if parent != owner:
            fail(f'"{title}" is transient for "{parent}", not for "{owner}"')
        return window

    def answer(self, title, key, owner=TITLE):
        """Presses the key in the window, which it must close; pressed again only while the
        window still has the keyboard, so that no key goes to another."""
        window = self.dialog(title, owner)
        has_keyboard = (lambda: self.active_any() == title, f'"{title}" does not get the keyboard')
        if not self.press_until(key, lambda: not window.alive, has_keyboard, seconds=5):
            fail(f'"{title}" stays open')


def run(compositor, program, work):
    session = Session(compositor, program, work)
    step("the main window opens and has the keyboard")
    session.until(20, "the main window does not open", lambda: session.windows.shown(TITLE))
    session.active_is(TITLE)

    for item in ["Encrypt", "Decrypt", "Save Text", "Save Key", "Multi Files..."]:
        session.choose("File", item)
        session.answer("Error", "Return")
    for item in ["Open Text", "Open Key"]:
        session.choose("File", item)
        session.answer("Open", "Escape")

    step("type a key; New empties the key field again")
    session.active_is(TITLE)
    session.press("k", "e", "y")
    session.choose("File", "New")
    session.choose("File", "Save Key")
    session.answer("Error", "Return")

    for item, title in zip(HELP, ["Description", "Encryption/Decryption Method", "About Scrivlock 1.0"]):
        session.choose("Help", item)
        session.answer(title, "Return" if item != "About" else "Escape")

    step("Multi Files with a key opens the batch window")
    session.active_is(TITLE)
    session.press("k", "e", "y")
    session.choose("File", "Multi Files...")
    batch = session.dialog("Batch Conversion")
    session.active_is("Batch Conversion")
    step("back in the main window, Multi Files again gives the open batch window the keyboard")
    session.switch_to(TITLE)
    session.choose("File", "Multi Files...")
    # kwin may refuse the activation, which the program asks for as a menu is closing.
    if compositor == "mutter":
        session.active_is("Batch Conversion")
    else:
        session.until(10, "no window has the keyboard", session.active_any)
    if session.windows.active() == "Batch Conversion":
        session.press("alt+Tab")
    if sum(1 for window in session.windows.all if window.title == "Batch Conversion") != 1 or not batch.alive:
        fail("there is not one batch window")

    session.choose("File", "Exit")
    session.until(10, "Exit does not end the program", session.ended)
    if session.program.returncode != 0:
        fail(f"the program ended with status {session.program.returncode}")
    if session.said():
        fail("the program wrote:\n" + "\n".join(session.said()))


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("kwin", "mutter"):
        print(__doc__, file=sys.stderr)
        return 2
    run(*sys.argv[1:])
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
