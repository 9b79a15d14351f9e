#!/usr/bin/env python3
"""The real program's log files on Linux: a run killed mid-stream leaves a capture that tshark and
Pelko's dissector read, with every message up to the last flush; the next run keeps it; a run
ended by SIGTERM (a session's logout) is a normal end and removes its own files. Runs in a network
namespace of its own (loopback only).

Usage: log-files-test.py PELKO ZARVO.LUA"""
import glob
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from script_checks import check, finish, frame  # noqa: E402

if os.environ.get("PELKO_IN_NETNS") != "1":
    os.environ["PELKO_IN_NETNS"] = "1"
    os.execvp("unshare", ["unshare", "-n", "sh", "-c",
                          'ip link set lo up && exec "$0" "$@"', sys.executable] + sys.argv)

pelko, lua = sys.argv[1], sys.argv[2]

work = tempfile.TemporaryDirectory()
env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CACHE_HOME=work.name + "/cache",
           XDG_CONFIG_HOME=work.name + "/config", XDG_RUNTIME_DIR=work.name)
folder = work.name + "/cache/pelko"


def files():
    return sorted(glob.glob(folder + "/pelko-*.pcap"))


def start(others):
    """Starts the program; returns it and its file once it has one (it is then listening)."""
    program = subprocess.Popen([pelko], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    for _ in range(200):
        new = [f for f in files() if f not in others]
        if new:
            time.sleep(0.3)  # the window's socket is bound as it opens
            return program, new[0]
        time.sleep(0.05)
    return program, None


def texts(path):
    out = subprocess.run(["tshark", "-X", "lua_script:" + lua, "-r", path, "-Y", "zarvo", "-T",
                          "fields", "-e", "zarvo.text"], capture_output=True, timeout=60)
    return out.stdout.decode().splitlines()


sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)

# Killed mid-stream: what came before the last flush is in the file, whole and in order.
program, first = start([])
check("the program starts and keeps its log in the cache folder", first is not None, files())
flushed = 300
for i in range(flushed):
    sender.sendto(frame(i, 0, b"message %d" % i), ("127.0.0.1", 3863))
    if i % 50 == 49:
        time.sleep(0.01)
time.sleep(1.5)  # three ticks: shown, and written through
for i in range(flushed, flushed + 50):
    sender.sendto(frame(i, 0, b"message %d" % i), ("127.0.0.1", 3863))
program.send_signal(signal.SIGKILL)
program.wait(timeout=10)
check("a killed run leaves its file", first in files(), files())
read = texts(first) if first else []
expected = ["message %d" % i for i in range(flushed)]
check("tshark reads every message up to the last flush, in order", read[:flushed] == expected,
      read[:3] + ["..."] + read[-3:])
check("and nothing else", read == ["message %d" % i for i in range(len(read))], read[-3:])

# The next run keeps the leftover; SIGTERM ends it normally, and its own file goes.
program, second = start([first] if first else [])
check("the next run starts with a file of its own", second is not None, files())
check("and the killed run's file is still there", first in files(), files())
sender.sendto(frame(1, 0, b"second run"), ("127.0.0.1", 3863))
time.sleep(1.0)
program.send_signal(signal.SIGTERM)
try:
    status = program.wait(timeout=15)
except subprocess.TimeoutExpired:
    program.kill()
    status = None
check("SIGTERM ends the program at once, with status 0", status == 0, status)
check("a normal end removes the run's own file and keeps the leftover", files() == [first], files())

finish()
