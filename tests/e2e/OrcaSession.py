#!/usr/bin/python3
"""Scrivlock as a blind user hears it: Orca, the screen reader, against the real program.

Usage:
  OrcaSession.py PROGRAM WORK
      Starts Orca with preferences of its own under WORK, its debug output read through a
      pseudo-terminal (where it is written line by line), then PROGRAM, and drives the
      program with xdotool while it checks what Orca says: the hidden key typed, shown
      and hidden, and typed again, is never spoken; the shown key is read whole; F10 and
      Right name the File and Help menus and nothing else; an Error box is read; the
      end of a batch run is told.

Exits 0 when every check holds, and 1 at the first that fails.
"""

import os
import pty
import re
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ScreenReader  # noqa: E402

MASK = "\u25cf"
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*?)' ?(?:\{|voice=|$)")
fail = ScreenReader.fail
STEP = None


def step(name):
    global STEP
    STEP = name
    print(f"-- {name}", flush=True)


def too_long(*_):
    fail(f'the step "{STEP}" takes too long')


class Orca:
    """Orca in a pseudo-terminal, and every utterance it has spoken since it started."""

    def __init__(self, work):
        self.spoken = []
        self.lock = threading.Lock()
        prefs = os.path.join(work, "orca")
        os.makedirs(prefs)
        self.pid, self.terminal = pty.fork()
        if self.pid == 0:
            os.execvp("orca", ["orca", "--user-prefs", prefs, "--debug-file", "/dev/stdout"])
        threading.Thread(target=self.listen, daemon=True).start()

    def listen(self):
        rest = b""
        while True:
            try:
                data = os.read(self.terminal, 65536)
            except OSError:
                return
            if not data:
                return
            lines = (rest + data).split(b"\n")
            rest = lines.pop()
            for line in lines:
                said = SPEECH.search(line.decode("utf-8", errors="replace"))
                if said:
                    with self.lock:
                        self.spoken.append(said.group(1).strip())

    def mark(self):
        with self.lock:
            return len(self.spoken)

    def since(self, mark):
        with self.lock:
            return self.spoken[mark:]

    def until(self, seconds, what, mark, probe):
        """Waits until probe(utterances since mark) holds."""
        deadline = time.monotonic() + seconds
        while not probe(self.since(mark)):
            if time.monotonic() > deadline:
                fail(f"{what} (waited {seconds} s); Orca said: {self.since(mark)}")
            time.sleep(0.05)

    def says(self, seconds, text, mark):
        self.until(seconds, f'Orca does not say "{text}"', mark, lambda said: any(text in s for s in said))

    def quiet(self, seconds=1.0):
        """Waits until Orca has said nothing new for a while, and returns the mark then."""
        deadline = time.monotonic() + 20
        mark, since = self.mark(), time.monotonic()
        while time.monotonic() - since < seconds:
            if time.monotonic() > deadline:
                fail(f"Orca does not fall silent; it said: {self.since(mark)}")
            time.sleep(0.05)
            if self.mark() != mark:
                mark, since = self.mark(), time.monotonic()
        return mark

    def stop(self):
        # Orca may take its time over an orderly end; it has nothing to keep.
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "120", "--", text], check=True)


def typed_hidden(orca, text):
    """Types into the hidden key, for which Orca must say the mask alone. Under load it may
    drop the echo of a character typed while it speaks; the shown key tells they all came."""
    mark = orca.quiet()
    type_text(text)
    orca.until(10, "Orca does not say the mask", mark, lambda said: MASK in said)
    time.sleep(1)  # anything else it would say about them
    for said in orca.since(mark):
        if text in said or re.search(r"\b[" + re.escape(text) + r"]\b", said):
            fail(f'Orca spoke a key character: "{said}" (all it said: {orca.since(mark)})')


def run(program, work):
    # A hang anywhere fails with the step it happened in, well within the test's time.
    signal.signal(signal.SIGALRM, too_long)
    signal.alarm(150)
    ScreenReader.enable()
    orca = Orca(work)
    orca.says(30, "Screen reader on", 0)

    step("start the program: Orca names the window and the key field")
    mark = orca.mark()
    log = open(os.path.join(work, "program.log"), "w")
    # The batch window opens at the program's folder, which holds two text files.
    letters = os.path.join(work, "letters")
    os.makedirs(letters)
    for name, content in [("first.txt", b"To the printer."), ("second.txt", b"Set it in ten point.")]:
        with open(os.path.join(letters, name), "wb") as letter:
            letter.write(content)
    process = subprocess.Popen([program], cwd=letters, stdout=log, stderr=subprocess.STDOUT)
    orca.says(20, "Encryption Key: password text", mark)
    orca.says(10, "Ctrl+H shows it.", mark)
    app = ScreenReader.application()
    frame = ScreenReader.window(app, "frame", ScreenReader.TITLE)
    toggle = ScreenReader.control(frame, "check box", "Show key")

    def shown(checked):
        ScreenReader.until(5, f"the key is {'hidden' if checked else 'shown'}",
                           lambda: toggle.getState().contains(ScreenReader.pyatspi.STATE_CHECKED) == checked)

    step("type the hidden key, show and hide it, and type again: only the mask is spoken")
    typed_hidden(orca, "qz")
    keys("ctrl+h")
    shown(True)
    type_text("jx")
    keys("ctrl+h")
    shown(False)
    typed_hidden(orca, "vw")

    step("the shown key is read whole")
    keys("ctrl+h")
    shown(True)
    mark = orca.quiet()
    # Back into the field, Orca reads what it holds.
    keys("Tab", "shift+Tab")
    orca.says(10, "qzjxvw", mark)
    keys("ctrl+h")
    shown(False)

    step("F10 names the File menu, Right the Help menu, and nothing between them")
    mark = orca.quiet()
    keys("F10")
    orca.says(10, "File", mark)
    keys("Right")
    orca.says(10, "Help", mark)
    keys("Left")
    orca.until(10, "Orca does not name the File menu again", mark,
               lambda said: sum(s.startswith("File") for s in said) >= 2)
    for said in orca.since(mark):
        if "Encryption Key" in said or "Text" in said:
            fail(f'Orca read a field while the menus moved: "{said}" (all it said: {orca.since(mark)})')
    keys("Escape")
    orca.says(10, "Encryption Key", mark)

    step("Encrypt without a text: Orca reads the Error box")
    mark = orca.quiet()
    keys("F10", "Down", "Return")
    orca.says(10, "Error", mark)
    orca.says(10, "No text was given.", mark)
    keys("Return")
    ScreenReader.gone(app, "dialog", "Error")

    step("Multi Files, and Encrypt in the batch window: Orca tells the run's end")
    mark = orca.quiet()
    keys("F10", *["Down"] * 8, "Return")
    batch = ScreenReader.window(app, "frame", "Batch Conversion")
    orca.says(10, "Batch Conversion", mark)
    mark = orca.quiet()
    ScreenReader.press(ScreenReader.control(batch, "push button", "Encrypt"))
    orca.says(20, "Encrypt is done: 2 of the 2 listed files were converted.", mark)

    step("Exit, chosen through the bus, ends the program")
    # Not by a key: Qt keeps a copy of each key that it has handed to the screen reader,
    # and one still unanswered as the program ends is never freed.
    orca.quiet()
    ScreenReader.press(ScreenReader.control(frame, "menu item", "Exit"))
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        fail("the program is still running")
    orca.stop()
    if process.returncode != 0:
        print(open(os.path.join(work, "program.log")).read()[-4000:], file=sys.stderr)
        fail(f"the program ended with status {process.returncode}")
    log.close()
    # Qt may note a screen reader that is slow to answer; the key it never writes.
    with open(os.path.join(work, "program.log")) as output:
        written = output.read()
    if "qzjxvw" in written:
        fail(f"the key stands in the program's output: {written}")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    run(*sys.argv[1:])
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
