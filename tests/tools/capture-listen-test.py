#!/usr/bin/env python3
"""pelko-cli listen --capture on loopback: the file is a capture that tshark reads as it is, and
Pelko's dissector names every field of every datagram the test sent, with its sender and time.
Then the same with the tool killed mid-stream: everything that came before the last flush is in
the file.

Usage: capture-listen-test.py PELKO-CLI ZARVO.LUA"""
import os
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from script_checks import check, finish, frame  # noqa: E402

cli, lua = sys.argv[1], sys.argv[2]

def free_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def listen(path, port, seconds):
    return subprocess.Popen([cli, "listen", "--port", str(port), "--seconds", str(seconds),
                             "--capture", path, "--quiet"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


def started(path):
    """The tool is listening once its file has its header."""
    for _ in range(100):
        if os.path.exists(path) and os.path.getsize(path) >= 24:
            return True
        time.sleep(0.05)
    return False


def fields(path):
    out = subprocess.run(["tshark", "-X", "lua_script:" + lua, "-r", path, "-Y", "zarvo", "-T",
                          "fields", "-E", "separator=|", "-e", "ip.src", "-e", "udp.srcport",
                          "-e", "udp.dstport", "-e", "zarvo.id", "-e", "zarvo.reply_port", "-e",
                          "zarvo.text", "-e", "frame.time_epoch"], capture_output=True,
                         timeout=60)
    if out.returncode != 0:
        print(out.stderr.decode(errors="replace"))
    return [line.split("|") for line in out.stdout.decode().splitlines()]


work = tempfile.TemporaryDirectory()
sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sender.bind(("127.0.0.1", 0))
source = sender.getsockname()[1]

# A whole run: every datagram the tool takes is in the file, with its sender and time.
path = os.path.join(work.name, "listen.pcap")
port = free_port()
tool = listen(path, port, 3)
check("listen --capture starts", started(path))
before = time.time()
sender.sendto(frame(9, 3863, b"temperature 21.5"), ("127.0.0.1", port))
sender.sendto(frame(10, 4000, b"hi\r\n\\\xe9"), ("127.0.0.1", port))
sender.sendto(b"no magic at all, long enough", ("127.0.0.1", port))
sender.sendto(frame(11, 1, b"x" * 2036), ("127.0.0.1", port))
out, err = tool.communicate(timeout=30)
check("it exits 0 and prints nothing", tool.returncode == 0 and out == b"", (out, err))
rows = fields(path)
check("tshark reads the file, and the dissector finds the three terminal datagrams",
      len(rows) == 3, rows)
if len(rows) == 3:
    check("the first with its sender, ports, id, reply port and text",
          rows[0][:6] == ["127.0.0.1", str(source), str(port), "9", "3863", "temperature 21.5"],
          rows[0])
    check("control bytes as the log shows them", rows[1][5] == "hi\\r\\n\\\\é", rows[1])
    check("the longest payload whole", rows[2][5] == "x" * 2036, len(rows[2][5]))
    check("the arrival time", abs(float(rows[0][6]) - before) < 5, rows[0][6])

# Killed mid-stream: what came before the last flush is in the file.
path = os.path.join(work.name, "killed.pcap")
port = free_port()
tool = listen(path, port, 60)
check("a second run starts", started(path))
for i in range(50):
    sender.sendto(frame(i, 3863, b"line %d" % i), ("127.0.0.1", port))
time.sleep(1.5)  # flushed as each batch is taken, on the disk within a second
tool.kill()
tool.wait(timeout=30)
rows = fields(path)
check("after a kill, every datagram is in the file", [r[5] for r in rows] ==
      ["line %d" % i for i in range(50)], [r[5] for r in rows][-3:])

# A file that cannot be made: the reason, and exit 2.
bad = subprocess.run([cli, "listen", "--capture", os.path.join(work.name, "missing", "x.pcap"),
                      "--seconds", "0"], capture_output=True, timeout=30)
check("a capture that cannot be made is refused with the system's reason",
      bad.returncode == 2 and b"No such file or directory" in bad.stderr, bad.stderr)

finish()
