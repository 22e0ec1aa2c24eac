#!/usr/bin/env python3
"""Draws the About box's artwork: the still logo (quad.bmp), ten logo frames (tr0.bmp..tr9.bmp,
a coin with a T turning once about its upright axis) and the hand cursor (hand.cur, hand.png).
Run it from anywhere; it writes beside itself. Magenta (255,0,255) is the transparent colour of
the bitmaps."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 29, 30
KEY = (255, 0, 255)
SS = 4  # samples per pixel side


def bmp24(path, pixels):
    """pixels: rows top to bottom of (r, g, b)."""
    h, w = len(pixels), len(pixels[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def coin(scale, back, rim=(200, 170, 40)):
    """A coin of radius 13 whose width is |scale| of its height, with a T on its face."""
    face = (40, 60, 170) if not back else (20, 30, 100)
    glyph = (250, 230, 120)
    cx, cy, r = (W - 1) / 2, (H - 1) / 2, 13.0
    sx = max(abs(scale), 0.08)
    rows = []
    for y in range(H):
        row = []
        for x in range(W):
            acc = [0, 0, 0]
            hits = 0
            for j in range(SS):
                for i in range(SS):
                    px = x + (i + 0.5) / SS - 0.5
                    py = y + (j + 0.5) / SS - 0.5
                    u = (px - cx) / sx  # coordinates on the unturned coin
                    v = py - cy
                    d = math.hypot(u, v)
                    if d > r:
                        continue
                    hits += 1
                    if d > r - 2.2:
                        c = rim
                    else:
                        uu = -u if scale < 0 else u
                        bar = -8.5 <= v <= -5 and -7 <= uu <= 7
                        stem = -5 <= v <= 8.5 and -1.8 <= uu <= 1.8
                        c = glyph if (bar or stem) and not back else face
                    for k in range(3):
                        acc[k] += c[k]
            if hits * 2 < SS * SS:
                row.append(KEY)
            else:
                row.append(tuple(int(a / hits) for a in acc))
        rows.append(row)
    return rows


def still():
    """The picture quad holds before the first frame: the coin face-on with a silver rim."""
    return coin(1.0, False, rim=(200, 200, 210))


def hand_rows():
    # '#' black, '.' white, ' ' transparent; 32 x 32, the fingertip at column 5, row 0.
    art = [
        "     ##",
        "    #..#",
        "    #..#",
        "    #..#",
        "    #..#",
        "    #..###",
        "    #..#..###",
        "    #..#..#..##",
        "    #..#..#..#.#",
        " ## #..#..#..#..#",
        "#..##........#..#",
        "#...#...........#",
        " #..#...........#",
        "  #.............#",
        "  #.............#",
        "   #............#",
        "   #...........#",
        "    #..........#",
        "    #.........#",
        "     #........#",
        "     #........#",
        "     ##########",
    ]
    rows = [line.ljust(32)[:32] for line in art]
    rows += [" " * 32] * (32 - len(rows))
    return rows


def write_cur(path, rows, hot):
    """A two-colour 32 x 32 cursor: XOR mask (1 = white) and AND mask (1 = transparent)."""
    def plane(bit):
        out = bytearray()
        for line in reversed(rows):
            for b in range(4):
                byte = 0
                for i in range(8):
                    if bit(line[b * 8 + i]):
                        byte |= 0x80 >> i
                out.append(byte)
        return out
    xor = plane(lambda c: c == ".")
    andm = plane(lambda c: c == " ")
    info = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, len(xor) + len(andm), 0, 0, 2, 0)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    image = info + palette + xor + andm
    head = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 2, 0, hot[0], hot[1], len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(head + entry + image)


def write_png(path, rows):
    raw = bytearray()
    for line in rows:
        raw.append(0)
        for c in line:
            raw += {"#": b"\0\0\0\xff", ".": b"\xff\xff\xff\xff"}.get(c, b"\0\0\0\0")
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 32, 32, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    bmp24(os.path.join(HERE, "quad.bmp"), still())
    for k in range(10):
        angle = 2 * math.pi * k / 10
        bmp24(os.path.join(HERE, "tr%d.bmp" % k), coin(math.cos(angle), math.cos(angle) < 0))
    rows = hand_rows()
    write_cur(os.path.join(HERE, "hand.cur"), rows, (5, 0))
    write_png(os.path.join(HERE, "hand.png"), rows)
