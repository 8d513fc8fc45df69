#!/usr/bin/env python3
"""Draws the home-screen icons of the browser build: the HUD's cannon (the
same shapes as the shop button's icon) in white on the game's coral, kept
inside the middle of the square so a phone may cut it to a circle.

  make_icons.py OUTDIR          writes icon-192.png and icon-512.png

Standard library only: the shapes are distance functions, their edges
smoothed over one pixel, written as an RGB PNG by zlib.
"""
import math
import os
import struct
import sys
import zlib


def circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def segment(x, y, ax, ay, bx, by, r):
    px, py, ex, ey = x - ax, y - ay, bx - ax, by - ay
    t = max(0.0, min(1.0, (px * ex + py * ey) / (ex * ex + ey * ey)))
    return math.hypot(px - ex * t, py - ey * t) - r


def cannon(x, y):
    """Distance to the cannon in the 128-unit icon square, y up."""
    barrel = segment(x, y, 34, 54, 100, 90, 15)
    muzzle = segment(x, y, 94, 86, 106, 93, 19)
    wheels = min(circle(x, y, 44, 34, 20), circle(x, y, 84, 34, 20))
    hubs = min(circle(x, y, 44, 34, 7), circle(x, y, 84, 34, 7))
    return min(barrel, muzzle, max(wheels, -hubs))


TOP = (0.98, 0.55, 0.47)     # the coral, lighter at the top
BOTTOM = (0.90, 0.38, 0.33)
INK = (1.0, 1.0, 1.0)
SHARE = 0.62   # the cannon's size in the square: inside a phone's round mask
CENTRE = (68.0, 63.0)  # the middle of the cannon's shapes


def draw(size):
    rows = []
    scale = 128.0 / size / SHARE  # icon units per pixel
    for py in range(size):
        t = py / (size - 1)
        bg = [TOP[i] + (BOTTOM[i] - TOP[i]) * t for i in range(3)]
        row = bytearray([0])  # filter: none
        for px in range(size):
            x = CENTRE[0] + (px + 0.5 - size / 2) * scale
            y = CENTRE[1] - (py + 0.5 - size / 2) * scale
            cover = max(0.0, min(1.0, 0.5 - cannon(x, y) / scale))
            for i in range(3):
                row.append(round(255 * (bg[i] + (INK[i] - bg[i]) * cover)))
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icons.py OUTDIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for size in (192, 512):
        path = os.path.join(out, "icon-%d.png" % size)
        with open(path + ".tmp", "wb") as f:
            f.write(png(size, draw(size)))
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
