#!/usr/bin/env python3
"""The real window read as a screen reader reads it, through AT-SPI: the program runs on a
virtual display with a private D-Bus session (the caller makes both, in a network namespace of
its own, so that the terminal's port is the test's alone). Checks the name and role of every
control, the log's text, lines and caret through the text interface, the text-inserted event of
a datagram that arrives, a line recalled into the message field, the find and filter dialogs
read by their labels, the filter's state in the title and the log's first line, the text of a
message box, and a capture's viewer that pelko FILE opens.

Usage: atspi-test.py PELKO"""
import os
import socket
import subprocess
import sys
import tempfile
import time

import pyatspi
from desktop_session import (check, descendants, failures, pump, terminal_datagram,
                             wait_for_display, window_of)

pelko = sys.argv[1]

# The user's settings in a folder of the test's own, with one line sent before.
config = tempfile.TemporaryDirectory()
os.makedirs(os.path.join(config.name, "Pelko"))
with open(os.path.join(config.name, "Pelko", "Pelko.ini"), "w") as settings:
    settings.write("[History]\nCount=1\nLine1=status now\n")
env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LC_ALL="C",
           XDG_CACHE_HOME=os.path.join(config.name, "cache"),
           XDG_CONFIG_HOME=config.name)
wait_for_display(env)


def end_program(program):
    """Ends the program as a session does, and at last for good."""
    program.terminate()
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()


program = subprocess.Popen([pelko], env=env)
try:
    pump(20, lambda: window_of("Pelko") is not None)
    window = window_of("Pelko")
    if window is None:
        sys.exit("FAILED: no window named Pelko on the accessibility bus")

    nodes = list(descendants(window))
    named = {(n.getRoleName(), n.name) for n in nodes}
    expected = [
        ("push button", "Exit"), ("push button", "Send"), ("push button", "Zarvo Discover"),
        ("push button", "Set"), ("label", "Remote IP Address:"), ("label", "Remote Port:"),
        ("label", "Local Port:"), ("label", "ID:"), ("text", "Remote Port"),
        ("text", "Local Port"), ("text", "ID"), ("text", "Message"), ("list", "Devices"),
        ("text", "Log"), ("text", "Part 1 of 4"), ("text", "Part 4 of 4"),
    ]
    for role, name in expected:
        check("a %s named %r" % (role, name), (role, name) in named, sorted(named))
    address = [n for n in nodes if n.name == "Remote IP Address"]
    check("the address control is one thing named after its label", len(address) == 1 and
          address[0].childCount >= 4, [(n.getRoleName(), n.name) for n in address])
    for name in ("Remote IP Address", "Remote Port", "Local Port", "ID"):
        control = [n for n in nodes if n.name == name and n.getRoleName() != "label"]
        labels = [relation.getTarget(0).name for relation in control[0].getRelationSet()
                  if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY] if control else []
        check("%s is labelled by its label" % name, labels == [name + ":"], labels)
    unnamed = [n.getRoleName() for n in nodes if not n.name and n.getRoleName() in
               ("text", "list", "push button", "panel", "grouping")]
    check("no control is nameless", not unnamed, unnamed)

    log = [n for n in nodes if n.name == "Log"][0]
    states = log.getState()
    check("the log is read-only", states.contains(pyatspi.STATE_READ_ONLY) and
          not states.contains(pyatspi.STATE_EDITABLE), states.getStates())
    check("the log is multi-line", states.contains(pyatspi.STATE_MULTI_LINE), states.getStates())

    inserted = []
    listener = lambda event: inserted.append(event.any_data) if event.source == log else None
    pyatspi.Registry.registerEventListener(listener, "object:text-changed:insert")
    pump(0.5)
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.sendto(terminal_datagram(b"first line"), ("127.0.0.1", 3863))
    sender.sendto(terminal_datagram(b"second\tline"), ("127.0.0.1", 3863))
    text = log.queryText()
    check("the datagrams show in the log's text",
          pump(5, lambda: text.getText(0, -1) == "first line\nsecond\\tline\n"),
          text.getText(0, -1))
    check("a text-inserted event told of them",
          pump(3, lambda: "".join(inserted).find("second\\tline") >= 0), inserted)
    # A line end counts as one character, LF, as in the desktop's text views.
    line = text.getTextAtOffset(12, pyatspi.TEXT_BOUNDARY_LINE_START)
    check("the text interface gives the log by lines", line[0].startswith("second\\tline") and
          line[1] == 11, line)
    word = text.getTextAtOffset(12, pyatspi.TEXT_BOUNDARY_WORD_START)
    check("a word runs to the next one, as the caret's Ctrl+arrows step",
          tuple(word) == ("second\\", 11, 18), word)
    # A screen reader reads a line run by run: one run covers the text, its last character too.
    run = text.getAttributeRun(13, False)
    check("the log's attribute run covers its text", tuple(run[1:]) == (0, text.characterCount),
          run)
    local = [n for n in nodes if n.name == "Local Port"][0].queryText()
    run = local.getAttributeRun(0, False)
    check("a field's value is one run, read whole",
          local.getText(0, -1) == "3863" and tuple(run[1:]) == (0, 4), (local.getText(0, -1), run))
    end = text.characterCount
    after = text.getTextAtOffset(end, pyatspi.TEXT_BOUNDARY_CHAR)
    check("no character stands after the end", tuple(after) == ("", end, end), after)

    # The caret and the selection, set and read back as a screen reader's user moves them.
    component = log.queryComponent()
    component.grabFocus()
    pump(0.5)
    text.setCaretOffset(11)
    check("the caret is where it was put", pump(2, lambda: text.caretOffset == 11),
          text.caretOffset)
    text.setSelection(0, 0, 5)
    check("the selection is read back", pump(2, lambda: text.getNSelections() == 1 and
                                         tuple(text.getSelection(0)) == (0, 5)),
          text.getNSelections())

    # The log's menu from the keyboard (Shift+F10), read from the application's children: its
    # items, their check states and shortcuts; an item chosen through its action.
    subprocess.run(["xdotool", "search", "--name", "^Pelko$", "windowfocus", "--sync", "key",
                    "shift+F10"], timeout=10)
    application = window.parent
    menus = []

    def find_menu():
        menus[:] = [child for child in application if child is not None and
                    child.getRoleName() in ("menu", "popup menu")]
        return bool(menus)

    check("the log's menu is among the application's children", pump(5, find_menu),
          [child.getRoleName() for child in application if child is not None])
    if menus:
        items = {item.name: item for item in descendants(menus[0])
                 if item.getRoleName() in ("menu item", "check menu item")}
        check("the menu has the log's commands and views", all(
            name in items for name in ("Copy", "Select All", "Announce New Lines", "Time of Day",
                                       "Sender", "Hex", "Sent Messages", "Clear Log")),
              sorted(items))
        announce = items.get("Announce New Lines")
        check("a checked item says so", announce is not None and
              announce.getState().contains(pyatspi.STATE_CHECKED),
              announce.getState().getStates() if announce else None)
        sender_item = items.get("Sender")
        binding = sender_item.queryAction().getKeyBinding(0) if sender_item else ""
        check("an item tells its shortcut", "S" in binding.upper() and "SHIFT" in binding.upper()
              and ("CTRL" in binding.upper() or "CONTROL" in binding.upper()), binding)
        if sender_item:
            sender_item.queryAction().doAction(0)
        check("choosing Sender shows the sender before each line",
              pump(5, lambda: text.getText(0, -1).startswith("127.0.0.1:")),
              text.getText(0, -1))
        check("the menu is gone once an item is chosen", pump(3, lambda: not find_menu()))

    # Up in the message field recalls the line sent before, and a screen reader hears it.
    message = [n for n in nodes if n.name == "Message"][0]
    recalled = []
    pyatspi.Registry.registerEventListener(
        lambda event: recalled.append(event.any_data) if event.source == message else None,
        "object:text-changed:insert")
    message.queryComponent().grabFocus()
    pump(0.5)
    subprocess.run(["xdotool", "search", "--name", "^Pelko$", "windowfocus", "--sync", "key",
                    "Up"], timeout=10)
    field = message.queryText()
    check("Up in the message field recalls the line sent before",
          pump(3, lambda: field.getText(0, -1) == "status now"), field.getText(0, -1))
    check("and a screen reader hears the field's new value",
          pump(3, lambda: "status now" in "".join(recalled)), recalled)

    # The find dialog from Ctrl+F: each control read by its label.
    def controls_of(frame):
        return {(n.getRoleName(), n.name) for n in descendants(frame)}

    def dialog(keys, title):
        subprocess.run(["xdotool", "search", "--name", "^Pelko$", "windowfocus", "--sync", "key",
                        keys], timeout=10)
        pump(5, lambda: window_of(title) is not None)
        return window_of(title)

    find = dialog("ctrl+f", "Find")
    check("Ctrl+F opens the find dialog", find is not None)
    if find is not None:
        found = controls_of(find)
        for role, name in [("text", "Find what"), ("check box", "Match whole word only"),
                           ("check box", "Match case"), ("radio button", "Up"),
                           ("radio button", "Down"), ("push button", "Find Next"),
                           ("push button", "Cancel")]:
            check("the find dialog has a %s named %r" % (role, name), (role, name) in found,
                  sorted(found))
        for node in descendants(find):
            if node.getRoleName() == "push button" and node.name == "Cancel":
                node.queryAction().doAction(0)
        check("Cancel closes the find dialog",
              pump(5, lambda: window_of("Find") is None or
                   not window_of("Find").getState().contains(pyatspi.STATE_SHOWING)))

    # The Filter dialog from Ctrl+Shift+L, read by its labels; a filter set through it is told in
    # the window's title and the log's first line.
    filtering = dialog("ctrl+shift+l", "Filter")
    check("Ctrl+Shift+L opens the Filter dialog", filtering is not None)
    if filtering is not None:
        found = controls_of(filtering)
        for role, name in [("text", "Text"), ("check box", "Regular expression"),
                           ("check box", "Match case"),
                           ("check box", "Hide matching lines (show every other line)"),
                           ("text", "Sender"), ("radio button", "Both"),
                           ("radio button", "Received"), ("radio button", "Sent"),
                           ("push button", "Filter"), ("push button", "Cancel")]:
            check("the Filter dialog has a %s named %r" % (role, name), (role, name) in found,
                  sorted(found))
        for node in descendants(filtering):
            if node.getRoleName() == "text" and node.name == "Text":
                node.queryEditableText().setTextContents("first")
        for node in descendants(filtering):
            if node.getRoleName() == "push button" and node.name == "Filter":
                node.queryAction().doAction(0)
        check("the title says what the filter shows",
              pump(5, lambda: window_of('Pelko - filter "first": 1 of 2 messages') is not None),
              [frame.name for app in pyatspi.Registry.getDesktop(0) if app is not None
               for frame in app if frame is not None])
        check("the log's first line says it is filtered",
              pump(5, lambda: text.getText(0, -1).startswith(
                  '--- only the messages that pass the filter "first" are shown ---\n')),
              text.getText(0, -1))
        lines = text.getText(0, -1).split("\n")
        check("and only the line that passes follows it",
              len(lines) == 3 and lines[1].endswith("first line") and lines[2] == "", lines)

    # An unreadable port: the message box is an alert with its text.
    port = [n for n in nodes if n.name == "Remote Port"][0]
    port.queryEditableText().setTextContents("abc")
    send = [n for n in nodes if n.name == "Send"][0]
    send.queryAction().doAction(0)
    alert = {}

    def find_alert():
        for app in pyatspi.Registry.getDesktop(0):
            for node in descendants(app) if app is not None else []:
                if node.getRoleName() == "alert":
                    alert["node"] = node
                    return True
        return False

    check("a message box appears as an alert", pump(5, find_alert))
    if "node" in alert:
        texts = [n.name for n in descendants(alert["node"])] + [alert["node"].name]
        check("the alert says what is wrong", any("Please enter an integer." in t for t in texts),
              texts)
        for node in descendants(alert["node"]):
            if node.getRoleName() == "push button":
                node.queryAction().doAction(0)
                break
finally:
    end_program(program)

# pelko FILE: the terminal, and a viewer of the capture read as the terminal's log is.
def record(seconds, text):
    datagram = bytes.fromhex("d0caadab") + (7).to_bytes(4, "little") + bytes(4) + text
    udp = (3860).to_bytes(2, "big") + (3863).to_bytes(2, "big") + \
        (8 + len(datagram)).to_bytes(2, "big") + bytes(2) + datagram
    ip = bytes([0x45, 0]) + (20 + len(udp)).to_bytes(2, "big") + bytes([0, 0, 0x40, 0, 64, 17, 0, 0,
                                                                       10, 0, 0, 2, 10, 0, 0, 1])
    packet = ip + udp
    return seconds.to_bytes(4, "little") + bytes(4) + len(packet).to_bytes(4, "little") * 2 + packet


capture = os.path.join(config.name, "devices.pcap")
with open(capture, "wb") as out:
    out.write((0xA1B2C3D4).to_bytes(4, "little") + (2).to_bytes(2, "little") +
              (4).to_bytes(2, "little") + bytes(8) + (262144).to_bytes(4, "little") +
              (228).to_bytes(4, "little") + record(1765900000, b"temperature 21.5") +
              record(1765900001, b"rpm:1200"))
program = subprocess.Popen([pelko, capture], env=env)
try:
    check("pelko FILE opens a viewer named after the file",
          pump(20, lambda: window_of("devices.pcap - Pelko") is not None))
    viewer = window_of("devices.pcap - Pelko")
    logs = [n for n in descendants(viewer) if n.name == "Log"] if viewer is not None else []
    check("the viewer has a log", len(logs) == 1, logs)
    if logs:
        text = logs[0].queryText()
        # Under the views the user left on (the sender's, from the test above).
        def read_lines():
            lines = text.getText(0, -1).split("\n")
            return len(lines) >= 2 and lines[0].endswith("temperature 21.5") and \
                lines[1].endswith("rpm:1200")
        check("its lines are the capture's messages", pump(5, read_lines),
              repr(text.getText(0, -1)))
    check("beside the terminal", window_of("Pelko") is not None)
finally:
    end_program(program)

print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
