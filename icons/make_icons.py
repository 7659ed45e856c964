#!/usr/bin/env python3
"""Draws the application and tray icons: a violet rounded square with a white
"V". The PNGs are committed; run this again after changing the drawing."""
import math
import struct
import zlib
from pathlib import Path

VIOLET = (109, 74, 255)
WHITE = (255, 255, 255)
SAMPLES = 4  # per axis, for smooth edges


def in_rounded_square(x, y):
    pad, radius = 0.06, 0.2
    lo, hi = pad + radius, 1 - pad - radius
    cx, cy = min(max(x, lo), hi), min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and pad <= x <= 1 - pad and pad <= y <= 1 - pad


def near_segment(x, y, a, b, width):
    ax, ay = a
    bx, by = b
    t = max(0.0, min(1.0, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
    px, py = ax + t * (bx - ax), ay + t * (by - ay)
    return math.hypot(x - px, y - py) <= width / 2


def in_letter(x, y):
    left, bottom, right = (0.3, 0.3), (0.5, 0.72), (0.7, 0.3)
    return near_segment(x, y, left, bottom, 0.11) or near_segment(x, y, bottom, right, 0.11)


def pixel(px, py, size):
    square = letter = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            if in_rounded_square(x, y):
                square += 1
                if in_letter(x, y):
                    letter += 1
    total = SAMPLES * SAMPLES
    if square == 0:
        return (0, 0, 0, 0)
    mix = letter / square
    rgb = tuple(round(v * (1 - mix) + w * mix) for v, w in zip(VIOLET, WHITE))
    return rgb + (round(255 * square / total),)


def png(size):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y, size)) for x in range(size)) for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    here = Path(__file__).resolve().parent
    for size, name in [(32, "32x32.png"), (128, "128x128.png"), (256, "128x128@2x.png"), (512, "icon.png")]:
        (here / name).write_bytes(png(size))
