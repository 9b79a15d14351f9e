#!/usr/bin/env python3
"""pelko-cli read on captures that real tools wrote: as the terminal host of run-in-netns.sh's
network, tshark, dumpcap and tcpdump capture while pelko-cli sends lines to a simulated device
that echoes them (Ethernet on the veth pair, Linux cooked on "any") and to a listener on
loopback that keeps its own capture; then every file is read back, message for message, against
what was sent, in both directions.

Usage: run-in-netns.sh capture-read-test.py PELKO-CLI ZARVO-SIM"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

cli, sim = sys.argv[1], sys.argv[2]
devices = os.environ["PELKO_NETNS_DEVICES"].split(",")
device_ns, device = devices[0].split("=")
terminal = os.environ["PELKO_NETNS_TERMINAL"]
work = tempfile.mkdtemp(prefix="pelko-capture-read-")
children = []
failed = 0


def check(what, condition, detail=""):
    global failed
    print(("ok: " if condition else "FAILED: ") + what + ("" if condition else ": " + detail))
    failed += not condition


def start(args, log, ready):
    """Starts a capture and waits until its log says it captures."""
    out = open(os.path.join(work, log), "w")
    child = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT)
    children.append(child)
    for _ in range(200):
        with open(os.path.join(work, log)) as text:
            if ready in text.read():
                return child
        if child.poll() is not None:
            break
        time.sleep(0.05)
    check("%s starts" % args[0], False, open(os.path.join(work, log)).read())
    return child


def path(name):
    return os.path.join(work, name)


try:
    captures = {
        "tshark eth0 pcapng": ["tshark", "-i", "eth0", "-f", "udp", "-w", path("eth.pcapng")],
        "dumpcap any pcapng": ["dumpcap", "-i", "any", "-y", "LINUX_SLL2", "-f", "udp", "-w",
                               path("any.pcapng")],
        "tshark lo pcap": ["tshark", "-i", "lo", "-f", "udp", "-F", "pcap", "-w", path("lo.pcap")],
    }
    files = {"tshark eth0 pcapng": "eth.pcapng", "dumpcap any pcapng": "any.pcapng",
             "tshark lo pcap": "lo.pcap"}
    if shutil.which("tcpdump"):
        captures["tcpdump eth0 pcap"] = ["tcpdump", "-i", "eth0", "-U", "-w",
                                         path("tcpdump-eth.pcap"), "udp"]
        # Linux cooked capture v1 (dumpcap's "any" above writes v2).
        captures["tcpdump any pcap"] = ["tcpdump", "-i", "any", "-y", "LINUX_SLL", "-U", "-w",
                                        path("tcpdump-any.pcap"), "udp"]
        captures["tcpdump lo nanoseconds"] = ["tcpdump", "-i", "lo", "-U",
                                              "--time-stamp-precision=nano", "-w",
                                              path("tcpdump-lo.pcap"), "udp"]
        files.update({"tcpdump eth0 pcap": "tcpdump-eth.pcap",
                      "tcpdump any pcap": "tcpdump-any.pcap",
                      "tcpdump lo nanoseconds": "tcpdump-lo.pcap"})
    else:
        print("tcpdump is not installed (Debian package tcpdump): its captures are not tried")
    running = [start(args, name.replace(" ", "-") + ".log",
                     "listening on" if args[0] == "tcpdump" else "Capturing on")
               for name, args in captures.items()]

    children.append(subprocess.Popen(["ip", "netns", "exec", device_ns, sim, "--quiet", "--bind",
                                      "0.0.0.0", "--seconds", "60"]))
    listener = subprocess.Popen([cli, "listen", "--port", "4001", "--seconds", "30", "--quiet",
                                 "--capture", path("own.pcap")])
    children.append(listener)
    time.sleep(0.5)
    lines = ["line %d" % i for i in range(1, 21)] + ["tab\\there"]
    # As the log shows them: the escape went out as a TAB byte and reads back as the escape.
    shown = lines
    sent = subprocess.run([cli, "send", device, "-", "--every", "20", "--local-port", "3999",
                           "--await", "1"], input="\n".join(lines) + "\n", text=True,
                          capture_output=True, timeout=60)
    check("the device echoes every line", ", %d answered" % len(lines) in sent.stderr,
          sent.stderr)
    local = subprocess.run([cli, "send", "127.0.0.1:4001", "-", "--every", "10"],
                           input="\n".join(lines) + "\n", text=True, capture_output=True,
                           timeout=60)
    check("the lines go to the listener on loopback", local.returncode == 0, local.stderr)
    time.sleep(1)
    for child in running:
        child.send_signal(signal.SIGINT)
    for child in running:
        child.wait(timeout=30)
    listener.send_signal(signal.SIGINT)
    listener.wait(timeout=30)

    def read(name):
        run = subprocess.run([cli, "read", "--json", path(name)], capture_output=True,
                             text=True, timeout=60)
        check("%s is read" % name, run.returncode == 0, run.stderr)
        return [json.loads(line) for line in run.stdout.splitlines()]

    for name, file in files.items():
        messages = read(file)
        if "lo" in name.split()[1]:
            # Both ends are this host's: every message counts as received.
            texts = [m["text"] for m in messages if m.get("from") == "127.0.0.1"]
            check(name + ": the loopback lines, in order", texts == shown, repr(texts))
            continue
        to = [m["text"] for m in messages if m.get("to") == device and m["port"] == 3860]
        back = [m["text"] for m in messages if m.get("from") == device and m["port"] == 3860]
        check(name + ": the lines sent, in order, as sent", to == shown, repr(to))
        check(name + ": their echoes, in order, as received", back == shown, repr(back))
        if "any" in name.split()[1]:
            looped = [m["text"] for m in messages if m.get("from") == "127.0.0.1"]
            check(name + ": the loopback lines too", looped == shown, repr(looped))
    own = read("own.pcap")
    check("Pelko's own capture: the lines the listener kept",
          [m["text"] for m in own] == shown, repr(own[:3]))
finally:
    for child in children:
        if child.poll() is None:
            child.kill()
            child.wait()
    shutil.rmtree(work, ignore_errors=True)
sys.exit(1 if failed else 0)
