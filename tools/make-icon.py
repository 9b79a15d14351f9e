#!/usr/bin/env python3
"""Draws Pelko's icon and writes app/res/pelko.ico: 48x48 at 4 bits per pixel, 32x32 at 8 and
16x16 at 24, as the icon group IDR_MAINFRAME holds them; and the same pictures as PNG files for
the desktop's icon theme, app/res/icons/NxN/pelko.png. The picture: a teal tile with a white
terminal prompt and two signal arcs."""
import math
import os
import struct
import sys
import zlib

TEAL = (0x1E, 0x6F, 0x8C)
DARK = (0x12, 0x3E, 0x50)
WHITE = (0xFF, 0xFF, 0xFF)
AMBER = (0xFF, 0xC0, 0x40)


def pixel(x, y, n):
    """Colour at the centre of pixel (x, y) of an n-by-n icon, or None for transparent."""
    u, v = (x + 0.5) / n, (y + 0.5) / n  # 0..1, y down
    r = 0.18
    cx, cy = min(max(u, r), 1 - r), min(max(v, r), 1 - r)
    if (u - cx) ** 2 + (v - cy) ** 2 > r * r or not (0.03 < u < 0.97 and 0.03 < v < 0.97):
        return None
    # Prompt ">" on the left half.
    px, py = u - 0.2, v - 0.5
    stroke = 0.075 if n > 16 else 0.1
    if 0 <= px <= 0.22 and abs(abs(py) - (0.22 - px) * 0.9) < stroke:
        return WHITE
    # Underscore cursor.
    if 0.45 <= u <= 0.62 and 0.66 <= v <= 0.66 + stroke * 1.3:
        return WHITE
    # Signal arcs around the upper right corner.
    d = math.hypot(u - 0.62, v - 0.42)
    ang = math.atan2(-(v - 0.42), u - 0.62)
    if -0.9 < ang < 0.9:
        for radius in (0.16, 0.27):
            if abs(d - radius) < stroke * 0.55:
                return AMBER
    return TEAL if v < 0.9 - (u * 0.1) else DARK


def bitmap(n, bpp):
    colours = [TEAL, DARK, WHITE, AMBER]
    rows = [[pixel(x, y, n) for x in range(n)] for y in range(n)]
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, bpp, 0, 0, 0, 0, 0, 0)
    palette = b""
    if bpp <= 8:
        entries = 1 << bpp
        pal = colours + [(0, 0, 0)] * (entries - len(colours))
        palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in pal)
    xor = b""
    for row in reversed(rows):  # bottom-up
        if bpp == 24:
            line = b"".join(struct.pack("<BBB", *(reversed(c or (0, 0, 0)))) for c in row)
        else:
            idx = [colours.index(c) if c else 0 for c in row]
            if bpp == 8:
                line = bytes(idx)
            else:  # 4 bpp
                line = bytes((idx[i] << 4) | idx[i + 1] for i in range(0, n, 2))
        xor += line + b"\0" * ((4 - len(line) % 4) % 4)
    mask = b""
    for row in reversed(rows):
        bits = 0
        line = bytearray((n + 7) // 8)
        for x, c in enumerate(row):
            if c is None:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(line) + b"\0" * ((4 - len(line) % 4) % 4)
    return header + palette + xor + mask


def png(n):
    """The n-by-n picture as an RGBA PNG file."""
    raw = b""
    for y in range(n):
        raw += b"\0" + b"".join(
            bytes(c) + b"\xff" if c else b"\0\0\0\0" for c in (pixel(x, y, n) for x in range(n)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(path):
    images = [(48, 4), (32, 8), (16, 24)]
    blobs = [bitmap(n, bpp) for n, bpp in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (n, bpp), blob in zip(images, blobs):
        colours = (1 << bpp) if bpp <= 8 else 0
        out += struct.pack("<BBBBHHII", n, n, colours % 256, 0, 1, bpp, len(blob), offset)
        offset += len(blob)
    out += b"".join(blobs)
    with open(path, "wb") as f:
        f.write(out)
    for n, _ in images:
        folder = os.path.join(os.path.dirname(path), "icons", f"{n}x{n}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "pelko.png"), "wb") as f:
            f.write(png(n))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "app/res/pelko.ico")
