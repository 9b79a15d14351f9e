#!/usr/bin/env python3
"""pelko-cli.exe under Wine on loopback: non-ASCII text from the command line goes out in the
ANSI code page, and what it prints reaches a pipe as UTF-8. (A console of its own, where the
tool reads in the console's input code page and writes UTF-16, needs a terminal Wine does not
give a test.)

Usage: windows-cli-test.py PELKO-CLI.EXE"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

cli = sys.argv[1]
env = dict(os.environ, LC_ALL="de_DE.UTF-8", WINEDEBUG="-all")
failed = 0


def check(what, condition, detail=""):
    global failed
    print(("ok: " if condition else "FAILED: ") + what + ("" if condition else ": " + detail))
    failed += not condition


device = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
device.bind(("127.0.0.1", 0))
device.settimeout(20)
port = device.getsockname()[1]
sent = subprocess.run(["wine", cli, "send", "127.0.0.1:%d" % port, "Grüße"], env=env,
                      stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
check("send exits 0", sent.returncode == 0, sent.stderr.decode(errors="replace"))
datagram, sender = device.recvfrom(4096)
check("the text goes out in code page 1252", datagram[12:] == "Grüße".encode("cp1252"),
      datagram[12:].hex())

empty = subprocess.run(["wine", cli, "send", "", "x"], env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=60)
check("an empty address is refused", empty.returncode == 2 and b"no address given" in empty.stderr,
      repr(empty.stderr))

# listen needs a port that is free: take one, and let the tool have it.
probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
probe.bind(("127.0.0.1", 0))
listen_port = probe.getsockname()[1]
probe.close()
listener = subprocess.Popen(["wine", cli, "listen", "--port", str(listen_port), "--seconds", "4"],
                            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
frame = bytes.fromhex("d0caadab") + (5).to_bytes(4, "little") + (3863).to_bytes(2, "big") + \
    b"\0\0" + "é".encode("latin-1")
# Until it has surely started: a bounded stream, one datagram every 100 ms.
for _ in range(30):
    device.sendto(frame, ("127.0.0.1", listen_port))
    try:
        listener.wait(timeout=0.1)
        break
    except subprocess.TimeoutExpired:
        pass
output, errors = listener.communicate(timeout=60)
check("listen writes UTF-8 to a pipe", "id 5 reply 3863: é".encode() in output,
      repr(output[:200]) + repr(errors[:200]))

# A paced send on Windows' own waits and threads.
paced = subprocess.run(["wine", cli, "send", "127.0.0.1:%d" % port, "tick", "--every", "20",
                        "--times", "5"], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=60)
check("send --every exits 0", paced.returncode == 0, repr(paced.stderr))
check("and says what it sent", b"pelko-cli send: 5 sent, " in paced.stderr, repr(paced.stderr))
ticks = 0
device.settimeout(1)
try:
    while True:
        datagram, _ = device.recvfrom(4096)
        ticks += datagram[12:] == b"tick"
except socket.timeout:
    pass
check("five datagrams go out", ticks == 5, str(ticks))

# read and replay on a capture another program wrote (classic pcap, raw IPv4): Windows' own
# files, waits and sockets.
def record(seconds, text):
    datagram = bytes.fromhex("d0caadab") + (7).to_bytes(4, "little") + b"\0\0\0\0" + text
    udp = (3860).to_bytes(2, "big") + (3863).to_bytes(2, "big") + \
        (8 + len(datagram)).to_bytes(2, "big") + b"\0\0" + datagram
    ip = bytes([0x45, 0]) + (20 + len(udp)).to_bytes(2, "big") + b"\0\0\x40\0\x40\x11\0\0" + \
        bytes([10, 0, 0, 2, 10, 0, 0, 1]) + udp
    return seconds.to_bytes(4, "little") + (0).to_bytes(4, "little") + \
        len(ip).to_bytes(4, "little") * 2 + ip, datagram


header = (0xA1B2C3D4).to_bytes(4, "little") + (2).to_bytes(2, "little") + \
    (4).to_bytes(2, "little") + bytes(8) + (262144).to_bytes(4, "little") + \
    (228).to_bytes(4, "little")
first, first_datagram = record(1765900000, "é".encode("latin-1"))
second, second_datagram = record(1765900001, b"two")
capture_dir = tempfile.mkdtemp(prefix="pelko-wine-capture-")
capture = os.path.join(capture_dir, "device.pcap")
with open(capture, "wb") as out:
    out.write(header + first + second)
read = subprocess.run(["wine", cli, "read", capture], env=env, stdin=subprocess.DEVNULL,
                      capture_output=True, timeout=60)
# Lines end as the system's text files do.
check("read prints the capture's messages", read.returncode == 0 and
      read.stdout.replace(b"\r\n", b"\n") == "10.0.0.2:3860 id 7 reply 0: é\n10.0.0.2:3860 id 7 reply 0: two\n".encode(),
      repr(read.stdout) + repr(read.stderr))
started = time.monotonic()
replay = subprocess.run(["wine", cli, "replay", capture, "--to", "127.0.0.1:%d" % port], env=env,
                        stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
check("replay sends both and says so", replay.returncode == 0 and
      b"pelko-cli replay: 2 sent, " in replay.stderr, repr(replay.stderr))
check("a second apart", time.monotonic() - started >= 1.0)
device.settimeout(5)
check("as they were captured", device.recvfrom(4096)[0] == first_datagram and
      device.recvfrom(4096)[0] == second_datagram)
shutil.rmtree(capture_dir, ignore_errors=True)

# A probe that hears nothing names the firewall's rule. In a network namespace of its own, on a
# network of one (a pair of virtual interfaces): the probe reaches nothing outside.
setup = "ip link set lo up && ip link add d0 type veth peer name d1 && " \
        "ip addr add 10.99.0.1/24 dev d0 && ip link set d1 up && " \
        "ip link set d0 up && ip route add default dev d0 && exec \"$@\""
silent = subprocess.run(["unshare", "-n", "sh", "-c", setup, "probe", "wine", cli, "discover",
                         "--wait", "300"], env=env, stdin=subprocess.DEVNULL,
                        capture_output=True, timeout=120)
said = silent.stderr.decode(errors="replace")
check("a silent probe exits 1", silent.returncode == 1, said)
check("and names the installer's firewall rule and the one pelko-cli needs",
      'inbound rule "Pelko"' in said and 'netsh advfirewall firewall add rule name="Pelko CLI"'
      in said and "pelko-cli.exe" in said, said)
sys.exit(1 if failed else 0)
