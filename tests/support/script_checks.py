"""What the test scripts share: a check that says ok or FAILED and counts, the terminal
datagram, and the end that reports the count."""
import struct
import sys

failed = 0


def check(what, condition, detail=""):
    global failed
    print(("ok: " if condition else "FAILED: ") + what + ("" if condition else ": " + str(detail)))
    failed += not condition


def frame(ident, reply, payload):
    """A terminal datagram: magic, id, reply port, two reserved bytes, the payload."""
    return struct.pack("<II", 0xABADCAD0, ident) + struct.pack(">H", reply) + b"\0\0" + payload


def finish():
    print("%d failed" % failed)
    sys.exit(1 if failed else 0)
