#!/usr/bin/env python3
"""The graph read as a screen reader reads it, through AT-SPI, in a session of its own (the
caller makes the display, the D-Bus session and the network namespace): Ctrl+G in the terminal
opens the graph of what a device said, a chart named Graph whose description is its summary,
and the cursor's values are announced as Left moves it.

Usage: graph-atspi-test.py PELKO"""
import os
import socket
import subprocess
import sys
import tempfile

import pyatspi
from desktop_session import (check, descendants, failures, pump, terminal_datagram,
                             wait_for_display, window_of)

pelko = sys.argv[1]
config = tempfile.TemporaryDirectory()
env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LC_ALL="C",
           XDG_CACHE_HOME=os.path.join(config.name, "cache"),
           XDG_CONFIG_HOME=config.name)
wait_for_display(env)

program = subprocess.Popen([pelko], env=env)
try:
    pump(20, lambda: window_of("Pelko") is not None)
    terminal = window_of("Pelko")
    if terminal is None:
        sys.exit("FAILED: no window named Pelko on the accessibility bus")
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.sendto(terminal_datagram(b"temperature:21.5"), ("127.0.0.1", 3863))
    sender.sendto(terminal_datagram(b"rpm:1200"), ("127.0.0.1", 3863))
    log = [n for n in descendants(terminal) if n.name == "Log"][0].queryText()
    check("the lines arrive", pump(5, lambda: "rpm:1200" in log.getText(0, -1)),
          log.getText(0, -1))

    spoken = []
    pyatspi.Registry.registerEventListener(
        lambda event: spoken.append(event.source.name) if event.detail1 == 1 else None,
        "object:state-changed:showing")
    subprocess.run(["xdotool", "search", "--name", "^Pelko$", "windowfocus", "--sync", "key",
                    "ctrl+g"], timeout=10)
    title = "Graph - Pelko"
    check("Ctrl+G opens the graph", pump(10, lambda: window_of(title) is not None))
    graph = window_of(title)
    charts = [n for n in descendants(graph) if n.getRoleName() == "chart"] if graph else []
    check("the graph is a chart named Graph", [n.name for n in charts] == ["Graph"],
          [(n.getRoleName(), n.name) for n in descendants(graph)] if graph else None)
    if charts:
        def summarised():
            summary = charts[0].description
            return "temperature: last 21.5, least 21.5, most 21.5, mean 21.5." in summary and \
                "rpm: last 1200, least 1200, most 1200, mean 1200." in summary and \
                "Messages a second:" in summary
        check("its summary names each series with its values in view", pump(5, summarised),
              charts[0].description)
        subprocess.run(["xdotool", "search", "--name", "^" + title + "$", "windowfocus",
                        "--sync", "key", "Left"], timeout=10)
        check("the cursor's values are announced as it moves",
              pump(5, lambda: any("rpm 1200, message 2" in said for said in spoken if said)),
              spoken)
finally:
    program.terminate()
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()

print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
