"""What the screen-reader tests share: their checks, the event loop of the accessibility bus,
finding the window on it, a terminal datagram to send, and the virtual display as the program
under test will meet it."""
import os
import struct
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

failures = []


def check(what, condition, detail=""):
    print(("ok: " if condition else "FAILED: ") + what + ("" if condition else ": " + str(detail)))
    if not condition:
        failures.append(what)


def pump(seconds, until=lambda: False):
    """Runs the event loop for up to that long, or until the condition holds."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not until():
        while context.iteration(False):
            pass
        time.sleep(0.02)
    return until()


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child
            yield from descendants(child)


def window_of(title):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for frame in app:
            if frame is not None and frame.name == title:
                return frame
    return None


def terminal_datagram(text):
    return struct.pack("<II", 0xABADCAD0, 7) + struct.pack(">H", 4000) + b"\0\0" + text


def wait_for_display(env, seconds=10):
    """A client started with the program's own environment must connect before the program
    starts; if none can, says what stood in the way (the display named, the sockets there are,
    what the client said)."""
    deadline = time.monotonic() + seconds
    said = b""
    while time.monotonic() < deadline:
        probe = subprocess.run(["xdpyinfo"], env=env, capture_output=True, timeout=10)
        if probe.returncode == 0:
            return
        said = probe.stderr
        time.sleep(0.2)
    sockets = sorted(os.listdir("/tmp/.X11-unix")) if os.path.isdir("/tmp/.X11-unix") else []
    sys.exit("FAILED: a client with the program's environment cannot reach the display %s "
             "(XAUTHORITY=%s, HOME=%s; sockets: %s): %s" % (
                 env.get("DISPLAY"), env.get("XAUTHORITY"), env.get("HOME"), sockets,
                 said.decode(errors="replace").strip()))
