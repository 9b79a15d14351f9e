#!/usr/bin/env python3
"""Writes a small pcapng as dumpcap writes one on Ethernet: two devices reporting, a line sent
to one, and a discovery request; for the README's screenshot of a capture's viewer. With
--stream, ten minutes of the two devices reporting instead (a temperature each second, an engine's
speed every two), for the screenshot of the graph.

Usage: sample-capture.py [--stream] FILE"""
import math
import struct
import sys


def block(kind, body):
    body += bytes(-len(body) % 4)
    return struct.pack("<II", kind, len(body) + 12) + body + struct.pack("<I", len(body) + 12)


def packet(source, destination, source_port, destination_port, payload):
    udp = struct.pack(">HHHH", source_port, destination_port, 8 + len(payload), 0) + payload
    ip = struct.pack(">BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 1, 0x4000, 64, 17, 0,
                     bytes(source), bytes(destination))
    return bytes.fromhex("020000000001020000000002") + b"\x08\x00" + ip + udp


def terminal(text, reply_port=3860):
    return struct.pack("<II", 0xABADCAD0, 7) + struct.pack(">H", reply_port) + b"\0\0" + text


out = block(0x0A0D0D0A, struct.pack("<IHHq", 0x1A2B3C4D, 1, 0, -1))
out += block(1, struct.pack("<HHI", 1, 0, 262144))
start = 1765900000 * 1000000 + 12 * 3600 * 1000000
# The demo's network: this host is its terminal, and a line it sent shows as sent.
host, left, right = [10, 78, 0, 1], [10, 78, 0, 11], [10, 78, 0, 12]
lines = [(0, right, host, b"temperature 21.5"), (250, left, host, b"rpm:1200 state=ok"),
         (500, host, left, b"STATUS\r"), (520, left, host, b"OK load=0.42\r\n"),
         (1000, right, host, b"temperature 21.7"), (1250, left, host, b"rpm:1210 state=ok"),
         (2000, right, host, b"temperature 21.9"), (2250, left, host, b"rpm:1185 state=ok")]
stream = sys.argv[1] == "--stream"
if stream:
    lines = []
    for second in range(600):
        warm = 21.5 + 3 * math.sin(second / 90) + (second % 7) * 0.05
        lines.append((second * 1000, right, host, b"temperature %.2f" % warm))
        if second % 2 == 0:
            speed = 1200 + 150 * math.sin(second / 40) + (400 if 300 <= second < 330 else 0)
            lines.append((second * 1000 + 250, left, host, b"rpm:%d state=ok" % speed))
for millis, source, destination, text in lines:
    frame = packet(source, destination, 3860 if source != host else 3863,
                   3863 if source != host else 3860, terminal(text))
    ticks = start + millis * 1000
    out += block(6, struct.pack("<IIIII", 0, ticks >> 32, ticks & 0xFFFFFFFF, len(frame),
                                len(frame)) + frame)
probe = packet(host, [10, 78, 0, 255], 3861, 3860, struct.pack("<II", 0xABADCAD0, 1))
out += block(6, struct.pack("<IIIII", 0, start >> 32, start & 0xFFFFFFFF, len(probe),
                            len(probe)) + probe)
with open(sys.argv[-1], "wb") as file:
    file.write(out)
