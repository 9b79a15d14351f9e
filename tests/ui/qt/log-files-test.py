#!/usr/bin/env python3
"""The real program's log files on Linux: a run killed mid-stream leaves a capture that tshark and
Pelko's dissector read, with every message up to the last flush; the next run keeps it; a run
ended by SIGTERM (a session's logout) is a normal end and removes its own files; two programs at
once in one cache folder leave each other's files alone, whatever their budgets, until one is
gone. Runs in a network namespace of its own (loopback only).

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


def start(others, budget_mb=None):
    """Starts the program (with a disk budget of its own when given); returns it and its file once
    it has one (it is then listening)."""
    run_env = env
    if budget_mb is not None:
        config = work.name + "/config-%d" % budget_mb
        os.makedirs(config + "/Pelko", exist_ok=True)
        with open(config + "/Pelko/Pelko.ini", "w") as ini:
            ini.write("[Log]\nDiskBudgetMB=%d\n" % budget_mb)
        run_env = dict(env, XDG_CONFIG_HOME=config)
    program = subprocess.Popen([pelko], env=run_env, stdout=subprocess.DEVNULL,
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


def stop(program):
    program.send_signal(signal.SIGTERM)
    try:
        program.wait(timeout=15)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()


# Two windows at once: the first keeps 2 MB of log; a second with a budget of 1 MB starts beside
# it and must not take the first one's live file for a leftover.
program, live = start(files())
check("a first program keeps its log", live is not None, files())
payload = b"x" * 2000
for i in range(1000):
    sender.sendto(frame(i, 0, payload), ("127.0.0.1", 3863))
    if i % 20 == 19:
        time.sleep(0.005)
time.sleep(1.5)
size = os.path.getsize(live) if live else 0
check("the first program's log holds more than the second's budget", size > 1 << 20, size)
other, own = start(files(), budget_mb=1)
check("a second program starts beside it, with a file of its own", own is not None, files())
time.sleep(1.0)
check("the second program leaves the live file of the first alone",
      live in files() and os.path.getsize(live) == size, files())
check("and the first program's lock is in the folder while it lives",
      any(f.endswith(".lock") for f in os.listdir(folder)), os.listdir(folder))
stop(other)
program.send_signal(signal.SIGKILL)
program.wait(timeout=10)
check("the killed first program's file stays", live in files(), files())
# Gone, its files are leftovers: the next small budget takes them.
program, third = start([f for f in files()], budget_mb=1)
check("a third program starts", third is not None, files())
check("and the budget takes the file of the program that is gone", live not in files(), files())
stop(program)
check("what is left is no run's", not [f for f in os.listdir(folder) if f.endswith(".lock")],
      os.listdir(folder))

finish()
