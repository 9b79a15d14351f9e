#!/usr/bin/env python3
"""Makes the code-page and locale tables of the Linux build from what the system itself answers.

Input: the dumps of the Windows build of tests/codepages/CodePageDump.cpp, run under Wine
(see regenerate.sh): `pages.txt` (every conversion of every ANSI code page) and `locales.txt`
(glibc's locales with their default ANSI code page).

Output: one cpNNNN.bin per code page in the folder given (platform/posix/nls), and the locale
table in the file given (platform/posix/LocaleCodePages.inc).

cpNNNN.bin, little-endian:
  "PNLS", u16 code page, u8 bytes per character at most, u8 0, u16 lead bytes, u16 extras,
  u16[256] each byte alone (a lead byte alone: what it gives at the end of the input),
  u8[256] 0, or the 1-based number of the byte's pair row when it is a lead byte,
  u16[leads][256] the pair rows (trail 0 is never used: a lead before NUL stands alone),
  (u16 code point, u16 bytes)[extras], sorted: where converting a code point into the code page
  is not the first byte or pair (in byte order) that decodes to it. bytes: one byte, lead << 8 |
  trail, or 0xFFFF for the default character.
"""
import collections
import pathlib
import struct
import sys

NONE = 0xFFFF


def Bytes(text):
    """The bytes of a conversion; None stands for the default character ("3F !")."""
    words = text.split()
    if words and words[-1] == "!":
        assert words[:-1] == ["3F"], text
        return None
    return tuple(int(x, 16) for x in words)


def read_pages(path):
    pages = collections.defaultdict(lambda: {"wc": {}, "one": {}, "two": {}})
    for line in open(path, encoding="ascii"):
        head, _, rest = line.rstrip("\n").partition(":")
        parts = head.split()
        page = pages[int(parts[0])]
        if parts[1].startswith("U+"):
            if len(parts) == 2:
                plain, composite = rest.split("|")
                page["wc"][int(parts[1][2:], 16)] = (Bytes(plain), Bytes(composite))
            continue
        units = tuple(int(x, 16) for x in rest.split())
        if len(parts) == 2:
            page["one"][int(parts[1], 16)] = units
        else:
            page["two"][(int(parts[1], 16), int(parts[2], 16))] = units
    return pages


def build(code_page, page):
    single = [page["one"][b] for b in range(256)]
    assert all(len(u) == 1 for u in single), code_page
    single = [u[0] for u in single]
    leads = sorted({l for (l, t), u in page["two"].items() if t == 0x41 and len(u) == 1})
    for (l, t), units in page["two"].items():
        if l in leads:
            expected = (single[l], 0) if t == 0 else units
            assert len(units) == (2 if t == 0 else 1) and units == expected, (code_page, l, t)
        else:
            assert units == (single[l], single[t]), (code_page, l, t)
    rows = {l: [page["two"][(l, t)][0] if t else NONE for t in range(256)] for l in leads}

    inverse = {}
    for b in range(0x80, 256):
        if b not in rows:
            inverse.setdefault(single[b], b)
    for l in leads:
        for t in range(1, 256):
            inverse.setdefault(rows[l][t], l << 8 | t)

    extras = []
    for c in range(0x80, 0x10000):
        plain, composite = page["wc"][c]
        assert plain == composite, (code_page, c)
        if plain is None:
            want = NONE
        elif len(plain) == 1:
            want = plain[0]
        else:
            want = plain[0] << 8 | plain[1]
        if inverse.get(c, NONE) != want:
            extras.append((c, want))
    for c in range(0x80):
        assert page["wc"][c][0] == (c,), (code_page, c)

    out = bytearray(b"PNLS")
    out += struct.pack("<HBBHH", code_page, 2 if leads else 1, 0, len(leads), len(extras))
    out += struct.pack("<256H", *single)
    index = [0] * 256
    for k, l in enumerate(leads):
        index[l] = k + 1
    out += bytes(index)
    for l in leads:
        out += struct.pack("<256H", *rows[l])
    for c, want in extras:
        out += struct.pack("<HH", c, want)
    return bytes(out)


def locale_rows(path):
    """glibc locale names without their code set, with the platform's default ANSI code page."""
    table = {}
    for line in open(path, encoding="ascii"):
        name, code_page = line.split()
        base = name.split("@")[0].split(".")[0] + ("@" + name.split("@")[1] if "@" in name else "")
        previous = table.setdefault(base, int(code_page))
        assert previous == int(code_page), name
    return sorted(table.items())


def main():
    dumps = pathlib.Path(sys.argv[1])
    target = pathlib.Path(sys.argv[2])
    locale_table = pathlib.Path(sys.argv[3])
    for code_page, page in sorted(read_pages(dumps / "pages.txt").items()):
        (target / f"cp{code_page}.bin").write_bytes(build(code_page, page))
    with open(locale_table, "w", encoding="ascii") as inc:
        inc.write("// Made by tools/codepages/make-tables.py from what the system answers; do not edit.\n")
        inc.write("// glibc locale (without code set) and its default ANSI code page, 0 for none.\n")
        for name, code_page in locale_rows(dumps / "locales.txt"):
            inc.write(f'{{"{name}", {code_page}}},\n')


if __name__ == "__main__":
    main()
