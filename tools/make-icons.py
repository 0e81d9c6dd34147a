#!/usr/bin/python3
"""Draws the window icon: a black ship between a light-cyan sky and a blue sea.

One list of shapes, in a 32 x 32 design grid, is written out as ui/icons/veltarin.svg and
rasterised (with supersampling, standard library only) into ui/icons/veltarin-<N>.png for
N = 32, 48, 64, 128, 256, for the desktop icon theme. The window icon is the same 32-pixel image
as raw pixels, ui/icons/veltarin-32.argb: 32 rows of 32 pixels, 4 bytes each in the memory
order of QImage::Format_ARGB32 (blue, green, red, alpha), so the window can take it without an
image decoder (looking one up costs the start-up a millisecond and a half).
Run from anywhere:  python3 tools/make-icons.py
"""

import pathlib
import struct
import zlib

SKY = (0xB4, 0xF0, 0xFF)
SEA = (0x10, 0x48, 0xC8)
FOAM = (0x60, 0x98, 0xE8)
SHIP = (0x00, 0x00, 0x00)

# Painted in order, each a polygon of (x, y) points in the 32 x 32 design grid.
SHAPES = [
    (SKY, [(0, 0), (32, 0), (32, 20), (0, 20)]),
    (SEA, [(0, 20), (32, 20), (32, 32), (0, 32)]),
    # Two lighter wave strokes so the sea reads as water even at 32 pixels.
    (FOAM, [(3, 26), (10, 26), (10, 27), (3, 27)]),
    (FOAM, [(18, 29), (27, 29), (27, 30), (18, 30)]),
    # Hull, riding low across the waterline with a raked bow on the right.
    (SHIP, [(1, 16), (31, 16), (27, 23), (5, 23)]),
    # Superstructure, bridge, funnel and mast.
    (SHIP, [(8, 12), (22, 12), (22, 16), (8, 16)]),
    (SHIP, [(11, 8), (18, 8), (18, 12), (11, 12)]),
    (SHIP, [(19, 6), (22, 6), (22, 12), (19, 12)]),
    (SHIP, [(13, 2), (14, 2), (14, 8), (13, 8)]),
    (SHIP, [(9, 5), (18, 5), (18, 6), (9, 6)]),
]

SIZES = (32, 48, 64, 128, 256)


def inside(px, py, poly):
    """Even-odd test of a point against a polygon."""
    hit = False
    j = len(poly) - 1
    for i, (xi, yi) in enumerate(poly):
        xj, yj = poly[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def render(size, samples=4):
    scale = 32.0 / size
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            acc = [0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    px = (x + (sx + 0.5) / samples) * scale
                    py = (y + (sy + 0.5) / samples) * scale
                    colour = SKY
                    for fill, poly in SHAPES:
                        if inside(px, py, poly):
                            colour = fill
                    for c in range(3):
                        acc[c] += colour[c]
            n = samples * samples
            row += bytes((a + n // 2) // n for a in acc)
        rows.append(bytes(row))
    return rows


def png(rows, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + r for r in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)  # 8-bit true colour, no alpha
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg():
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" '
             'viewBox="0 0 32 32">']
    for fill, poly in SHAPES:
        points = " ".join(f"{x},{y}" for x, y in poly)
        parts.append(f'  <polygon fill="#{fill[0]:02x}{fill[1]:02x}{fill[2]:02x}" '
                     f'points="{points}"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def main():
    out = pathlib.Path(__file__).resolve().parent.parent / "ui" / "icons"
    out.mkdir(parents=True, exist_ok=True)
    (out / "veltarin.svg").write_text(svg())
    for size in SIZES:
        rows = render(size)
        (out / f"veltarin-{size}.png").write_bytes(png(rows, size))
        if size == 32:
            raw = bytearray()
            for row in rows:
                for i in range(0, len(row), 3):
                    raw += bytes((row[i + 2], row[i + 1], row[i], 0xFF))
            (out / "veltarin-32.argb").write_bytes(bytes(raw))


if __name__ == "__main__":
    main()
