#!/usr/bin/env python3
"""What Orca itself says of the real window: the program and Orca run on a virtual display with
a private D-Bus session (the caller makes both, in a network namespace of its own); Orca speaks
to a file (orca/recordingspeech.py), and the test drives the window with xdotool as a user
would, reading what was said after each step.

Usage: orca-test.py PELKO"""
import os
import socket
import subprocess
import sys
import tempfile
import time

from desktop_session import (check, failures, pump, terminal_datagram, wait_for_display,
                             window_of)

pelko = sys.argv[1]
here = os.path.dirname(os.path.abspath(__file__))


class Speech:
    """What Orca said, read from its file as it grows."""

    def __init__(self, path):
        self.path = path
        self.seen = 0

    def lines(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def after(self, action, settle=1.5, until=None):
        """Runs action, then returns what was said since, once speech has settled."""
        self.seen = len(self.lines())
        action()
        deadline = time.monotonic() + 8
        last, quiet = -1, 0.0
        while time.monotonic() < deadline:
            pump(0.25)
            now = self.lines()[self.seen:]
            if until is not None and until(now):
                break
            if len(now) == last and now:
                quiet += 0.25
                if quiet >= settle:
                    break
            else:
                quiet = 0.0
            last = len(now)
        said = self.lines()[self.seen:]
        self.seen += len(said)
        return said


def key(*keys):
    return lambda: subprocess.run(["xdotool", "key", "--delay", "150"] + list(keys), timeout=20)


home = tempfile.TemporaryDirectory()
speech = Speech(os.path.join(home.name, "speech.txt"))
env = dict(os.environ, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LC_ALL="C",
           XDG_CONFIG_HOME=os.path.join(home.name, "config"), HOME=home.name,
           XDG_CACHE_HOME=os.path.join(home.name, "cache"))
wait_for_display(env)
bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env)
program = subprocess.Popen([pelko], env=env)
orca = None
try:
    pump(20, lambda: window_of("Pelko") is not None)
    if window_of("Pelko") is None:
        sys.exit("FAILED: no window named Pelko on the accessibility bus")
    subprocess.run(["xdotool", "search", "--sync", "--name", "^Pelko$", "windowactivate",
                    "--sync"], timeout=20, capture_output=True)
    orca = subprocess.Popen([sys.executable, os.path.join(here, "orca", "orca-launch.py"),
                             "--replace", "--debug-file=" + os.path.join(home.name, "debug.txt")],
                            env=dict(env, PELKO_SPEECH_FILE=speech.path),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started = speech.after(lambda: None, settle=2,
                           until=lambda said: any("Screen reader on" in s for s in said))
    check("Orca runs and speaks", any("Screen reader on" in s for s in started), started)

    # Once round the dialog with Tab: each control with its label and its whole value.
    visits = []
    for _ in range(10):
        visits.append(" | ".join(speech.after(key("Tab"))))
    print("\n".join("Tab: " + v for v in visits))
    said = " | ".join(visits)
    check("the window is read without the address label as its description",
          "Remote IP Address: panel" in said and "dialog Remote IP Address" not in said, visits)
    check("an address part is read as what it is", "Part 1 of 4 text" in said, visits)
    check("Remote Port with its whole value", any("Remote Port: text." in v and "0 selected" in v
                                                    for v in visits), visits)
    check("Local Port with its whole value", any("Local Port: text." in v and "3863 selected" in v
                                                   for v in visits), visits)
    message = [v for v in visits if "Message" in v]
    check("the first visit to the message line names it",
          message and message[0].startswith("Message"), visits)
    log = [i for i, v in enumerate(visits) if "Log read only text" in v]
    check("the log is read as read-only text", log, visits)

    # Back to the log: new lines are announced while it has the focus, a tick's lines at once.
    for v in visits[log[0] + 1 if log else 0:]:
        speech.after(key("shift+Tab"), settle=0.8)
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    said = speech.after(lambda: sender.sendto(terminal_datagram(b"temperature 21.5"),
                                              ("127.0.0.1", 3863)))
    check("a new line is announced while the log has the focus",
          said == ["temperature 21.5."], said)

    def burst():
        for text in (b"alpha", b"beta", b"gamma"):
            sender.sendto(terminal_datagram(text), ("127.0.0.1", 3863))

    said = speech.after(burst)
    # (Three datagrams sent at once may, rarely, straddle a tick.)
    check("the lines of one tick are announced once: the newest and how many came with it",
          said in (["gamma, and 2 more lines."], ["alpha.", "gamma, and 1 more line."],
                   ["beta, and 1 more line.", "gamma."]), said)

    # A line read whole with the arrows: Down to the second line and back up.
    said = speech.after(key("ctrl+Home", "Down"))
    check("a log line is read whole", "alpha" in said, said)
    said = speech.after(key("Up"))
    check("and the one above it", "temperature 21.5" in said, said)

    # Two lines copied: Orca finds what it reads of the selection in the clipboard (both with LF
    # line ends) and says so.
    speech.after(key("Home", "shift+Down", "shift+Down"))
    said = speech.after(key("ctrl+c"), settle=1.5)
    check("a copy of two lines is said to be copied", any("copied" in s.lower() for s in said),
          said)
    speech.after(key("ctrl+Home"))

    # An unreadable port: the message box is read with its text.
    while not any("Remote Port" in v for v in speech.after(key("Tab"), settle=0.8)):
        pass
    subprocess.run(["xdotool", "type", "abc"], timeout=10)
    said = speech.after(key("Return"), settle=2)
    check("the message box is read with its text", any("Please enter an integer" in v
                                                       for v in said), said)
    speech.after(key("Return"))
finally:
    if orca is not None:
        orca.terminate()
        try:
            orca.wait(10)
        except subprocess.TimeoutExpired:
            orca.kill()
    program.terminate()
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()
    bus.terminate()
    if os.environ.get("ORCA_DEBUG_COPY"):
        import shutil
        shutil.copy(os.path.join(home.name, "debug.txt"), os.environ["ORCA_DEBUG_COPY"])
    if failures:
        print("Orca's log:")
        with open(os.path.join(home.name, "debug.txt"), errors="replace") as log:
            for line in log:
                if "SPEECH OUTPUT" in line or "Traceback" in line or "ERROR" in line:
                    print(line.rstrip())

print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
