#!/usr/bin/env python3
"""The Wireshark dissector on captures the test writes itself: datagrams with odd fields, a
sweep of lengths from 0 to 4,096 bytes with and without the magic on the terminal and discovery
ports and elsewhere, and a seeded fuzz stage of random datagrams. tshark reads each capture with
the dissector; a datagram with the magic must be dissected as exactly one Zarvo message, every
field of its kind named, or be marked malformed; one without it is never Zarvo; no Lua error.

Usage: dissector-capture-test.py ZARVO.LUA [--fuzz N] [--seed S]"""
import argparse
import json
import os
import random
import struct
import subprocess
import sys
import tempfile

MAGIC = bytes.fromhex("d0caadab")
REPLY_PORT, DEVICE_PORT, TERMINAL_PORT = 3861, 3860, 3863
FIELDS = ["frame.number", "frame.protocols", "zarvo.kind", "zarvo.name", "zarvo.version_text",
          "zarvo.role", "zarvo.role_text", "zarvo.model", "zarvo.requester", "zarvo.id",
          "zarvo.reply_port", "zarvo.text", "zarvo.payload", "_ws.expert.message",
          "_ws.lua.error"]


def write_pcap(path, datagrams):
    """An Ethernet capture of UDP datagrams (source port, destination port, payload)."""
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
        for i, (sport, dport, payload) in enumerate(datagrams):
            udp = struct.pack("!HHHH", sport, dport, 8 + len(payload), 0) + payload
            ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), i & 0xFFFF, 0, 64, 17, 0,
                             bytes([10, 77, 0, 1]), bytes([10, 77, 0, 11]))
            total = sum(struct.unpack("!10H", ip))
            total = (total & 0xFFFF) + (total >> 16)
            total = (total & 0xFFFF) + (total >> 16)
            ip = ip[:10] + struct.pack("!H", ~total & 0xFFFF) + ip[12:]
            frame = b"\x02" * 6 + b"\x04" * 6 + b"\x08\x00" + ip + udp
            f.write(struct.pack("<IIII", i // 1000, (i % 1000) * 1000, len(frame), len(frame)))
            f.write(frame)


def dissect(lua, capture):
    """tshark's fields for each frame, as dictionaries, in frame order. Newline-delimited JSON,
    since a payload's text may hold any byte that a separator could be."""
    command = ["tshark", "-n", "-X", "lua_script:" + lua, "-r", capture, "-T", "ek"]
    for field in FIELDS:
        command += ["-e", field]
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if run.returncode != 0:
        sys.exit("tshark failed: " + run.stderr.decode(errors="replace"))
    rows = []
    for line in run.stdout.decode("utf-8", errors="replace").split("\n"):
        if '"layers"' not in line:
            continue
        layers = json.loads(line)["layers"]
        rows.append({field: "\x1e".join(layers.get(field.replace(".", "_"), []))
                     for field in FIELDS})
    return rows


def expected_name(payload):
    raw = payload[8:16]
    return raw.split(b"\0", 1)[0]


def check(row, dport, payload):
    """What is wrong with one frame's dissection; None when nothing is."""
    protocols = row["frame.protocols"].split(":")
    if row["_ws.lua.error"]:
        return "Lua error: " + row["_ws.lua.error"]
    zarvo = protocols.count("zarvo")
    if payload[:4] != MAGIC:
        return "a datagram without the magic shown as Zarvo" if zarvo else None
    if zarvo != 1:
        return "Zarvo listed %d times (%s)" % (zarvo, row["frame.protocols"])
    malformed = "Malformed Zarvo" in row["_ws.expert.message"] or any(
        word in row["_ws.expert.message"] for word in ("bytes, this", "drops it"))
    length = len(payload)
    if dport == REPLY_PORT:
        if row["zarvo.kind"] != "3":
            return "not a discovery reply"
        if length < 24:
            return None if malformed else "a short reply not marked malformed"
        version = struct.unpack("<I", payload[4:8])[0]
        role, model = struct.unpack("<ii", payload[16:24])
        want = {"zarvo.version_text": "ver: %d.%03d" % (version // 1000, version % 1000),
                "zarvo.role": str(role), "zarvo.model": str(model),
                "zarvo.role_text": {1: "Master", 2: "Slave"}.get(role, "Unused")}
        for field, value in want.items():
            if row[field] != value:
                return "%s is %r, not %r" % (field, row[field], value)
        # tshark may show a byte that is no printable character as an escape of up to 4.
        name = expected_name(payload)
        shown = row["zarvo.name"]
        printable = all(0x20 <= b < 0x7F for b in name)
        if (printable and shown != name.decode()) or not len(name) <= len(shown) <= 4 * len(name):
            return "name %r, not %r (the bytes up to the first zero, 8 at most)" % (shown, name)
        return None
    if length == 8:
        return None if row["zarvo.kind"] == "2" and row["zarvo.requester"] else "not a request"
    if row["zarvo.kind"] != "1":
        return "not a terminal datagram"
    if length <= 12 or length > 2048:
        return None if malformed else "a datagram the terminal drops not marked malformed"
    if not row["zarvo.id"] or not row["zarvo.reply_port"] or not row["zarvo.payload"]:
        return "a terminal datagram's fields are missing"
    if malformed:
        return "a whole terminal datagram marked malformed"
    return None


def reply(version, name, role, model, extra=b""):
    return MAGIC + struct.pack("<I", version) + name + struct.pack("<ii", role, model) + extra


def odd_fields():
    """Named cases with the fields they must show."""
    return [
        ("eight-letter name, role after it", 3861, reply(1060, b"ABCDEFGH", 1, 1280),
         {"zarvo.name": "ABCDEFGH", "zarvo.role_text": "Master"}),
        ("eight-letter name, no zero byte to the end", 3861,
         reply(1, b"unit7abc", 0x01010101, 0x01010101), {"zarvo.name": "unit7abc"}),
        ("a name that ends early, junk after it", 3861, reply(5, b"ab\0junk!", 2, 2400),
         {"zarvo.name": "ab", "zarvo.role_text": "Slave"}),
        ("an empty name", 3861, reply(0, b"\0" * 8, 1, 1), {"zarvo.name": "",
                                                             "zarvo.version_text": "ver: 0.000"}),
        ("the largest version", 3861, reply(4294967295, b"big\0\0\0\0\0", 1, 1),
         {"zarvo.version_text": "ver: 4294967.295"}),
        ("negative role and model", 3861, reply(1, b"neg\0\0\0\0\0", -1, -5),
         {"zarvo.role": "-1", "zarvo.role_text": "Unused", "zarvo.model": "-5"}),
        ("terminal datagram on Pelko's own port", 3863,
         MAGIC + struct.pack("<I", 77) + struct.pack("!H", 3999) + b"\0\0hi\r\n",
         {"zarvo.kind": "1", "zarvo.id": "77", "zarvo.reply_port": "3999",
          "zarvo.text": "hi\\r\\n", "frame.protocols": "eth:ethertype:ip:udp:zarvo"}),
        ("request on the devices' port", 3860, MAGIC + bytes([10, 77, 0, 1]),
         {"zarvo.kind": "2", "zarvo.requester": "10.77.0.1",
          "frame.protocols": "eth:ethertype:ip:udp:zarvo"}),
    ]


def lengths():
    """Every length up to 64, then a sweep to 4,096 with the terminal's limits."""
    return sorted(set(range(0, 65)) | set(range(64, 4097, 61)) | {2047, 2048, 2049, 4095, 4096})


def sweep(rng):
    datagrams = []
    for port in (DEVICE_PORT, REPLY_PORT, TERMINAL_PORT, 40000):
        for length in lengths():
            body = bytes(rng.getrandbits(8) for _ in range(length))
            datagrams.append((50000, port, body))
            if length >= 4:
                datagrams.append((50000, port, MAGIC + body[4:]))
    return datagrams


def fuzz(rng, count):
    """Random datagrams from ports the system picks (a well-known source port would hand them to
    the protocol that owns it, which Wireshark tries first), mostly with the magic."""
    ports = [DEVICE_PORT, REPLY_PORT, TERMINAL_PORT, 40000]
    datagrams = []
    for _ in range(count):
        length = rng.choice([rng.randrange(0, 40), rng.randrange(0, 300), rng.randrange(0, 4097)])
        body = bytearray(rng.getrandbits(8) for _ in range(length))
        if length >= 4 and rng.random() < 0.8:
            body[:4] = MAGIC
        datagrams.append((rng.randrange(49152, 65536), rng.choice(ports), bytes(body)))
    return datagrams


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("lua")
    parser.add_argument("--fuzz", type=int, default=100000)
    parser.add_argument("--seed", type=int, default=3861)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        odd = odd_fields()
        stages = [("odd fields", [(50000, port, payload) for _, port, payload, _ in odd]),
                  ("lengths 0 to 4096", sweep(rng)),
                  ("fuzz, seed %d" % args.seed, fuzz(rng, args.fuzz))]
        for stage, datagrams in stages:
            capture = os.path.join(work, "capture.pcap")
            write_pcap(capture, datagrams)
            rows = dissect(args.lua, capture)
            if len(rows) != len(datagrams):
                print("%s: tshark read %d of %d datagrams" % (stage, len(rows), len(datagrams)))
                failed += 1
                continue
            problems = []
            for i, (row, (_, dport, payload)) in enumerate(zip(rows, datagrams)):
                problem = check(row, dport, payload)
                if stage == "odd fields" and problem is None:
                    for field, value in odd[i][3].items():
                        if row[field] != value:
                            problem = "%s: %s is %r, not %r" % (odd[i][0], field, row[field], value)
                if problem:
                    problems.append("frame %d (port %d, %d bytes %s): %s" % (
                        i + 1, dport, len(payload), payload[:32].hex(), problem))
            print("%s: %d datagrams, %d wrong" % (stage, len(datagrams), len(problems)))
            for problem in problems[:20]:
                print("  " + problem)
            failed += bool(problems)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
