#!/usr/bin/python3
"""Draws the Trovik icon: a white page with a folded corner and a red T on a blue tile.

Writes, next to this script:
  trovik.png              1024 x 1024, 8-bit RGB (embedded in the program, installed)
  trovik-256.png          256 x 256, 8-bit RGB (installed)
  windows/trovik.ico      one 256 x 256 32-bit PNG image (the Windows file icon)

Only the standard library is used, so the output is the same on every machine.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Geometry on a 1024 grid; smaller sizes scale it.
PAGE = (232.0, 140.0, 792.0, 884.0)  # left, top, right, bottom
PAGE_RADIUS = 34.0
FOLD = 210.0
T_BAR = (352.0, 420.0, 672.0, 506.0)
T_STEM = (469.0, 506.0, 555.0, 772.0)
TILE_RADIUS = 190.0  # rounded tile of the transparent variant

BG_TOP = (42, 104, 196)
BG_BOTTOM = (18, 52, 118)
PAGE_TOP = (255, 255, 255)
PAGE_BOTTOM = (232, 238, 246)
FLAP_LIGHT = (214, 226, 242)
FLAP_DARK = (168, 186, 214)
T_COLOUR = (214, 52, 40)
SHADOW = (6, 20, 52)


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def coverage(d):
    """Signed distance (pixels, positive outside) to the share of the pixel covered."""
    return clamp(0.5 - d)


def rounded_rect_sd(x, y, rect, r):
    left, top, right, bottom = rect
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - r, (bottom - top) / 2 - r
    qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def rect_sd(x, y, rect):
    return rounded_rect_sd(x, y, rect, 0.0)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def render(size, with_alpha):
    s = size / 1024.0
    page = tuple(v * s for v in PAGE)
    bar = tuple(v * s for v in T_BAR)
    stem = tuple(v * s for v in T_STEM)
    radius, fold, tile_r = PAGE_RADIUS * s, FOLD * s, TILE_RADIUS * s
    # The fold's crease runs from (right - fold, top) to (right, top + fold).
    crease = page[2] - fold - page[1]
    sqrt2 = math.sqrt(2.0)
    blur = 28.0 * s
    shadow_dx, shadow_dy = 14.0 * s, 22.0 * s

    rows = []
    for py in range(size):
        y = py + 0.5
        row = bytearray()
        background = mix(BG_TOP, BG_BOTTOM, y / size)
        page_colour = mix(PAGE_TOP, PAGE_BOTTOM, clamp((y - page[1]) / (page[3] - page[1])))
        for px in range(size):
            x = px + 0.5
            colour = background

            # Soft shadow of the page.
            ds = max(rounded_rect_sd(x - shadow_dx, y - shadow_dy, page, radius),
                     (x - shadow_dx - (y - shadow_dy) - crease) / sqrt2)
            if ds < blur:
                a = 0.45 * clamp(1.0 - (ds + blur) / (2 * blur)) ** 1.5
                colour = mix(colour, SHADOW, a)

            # The page with its top right corner cut along the crease.
            dp = max(rounded_rect_sd(x, y, page, radius), (x - y - crease) / sqrt2)
            cp = coverage(dp)
            if cp > 0:
                inner = page_colour
                # The flap folded over the page: the corner reflected across the crease.
                dflap = max((page[2] - fold) - x, y - (page[1] + fold), (x - y - crease) / sqrt2)
                cf = coverage(dflap)
                # A light shadow the flap casts on the page below it.
                dsh = max((page[2] - fold) - x - 8 * s, y - (page[1] + fold) - 10 * s,
                          (x - y - crease) / sqrt2)
                if dsh < 12 * s:
                    inner = mix(inner, SHADOW, 0.18 * clamp(1.0 - (dsh + 12 * s) / (24 * s)))
                ct = max(coverage(rect_sd(x, y, bar)), coverage(rect_sd(x, y, stem)))
                if ct > 0:
                    inner = mix(inner, T_COLOUR, ct)
                if cf > 0:
                    t = clamp((x - (page[2] - fold)) / fold)
                    inner = mix(inner, mix(FLAP_DARK, FLAP_LIGHT, t), cf)
                colour = mix(colour, inner, cp)

            if with_alpha:
                alpha = coverage(rounded_rect_sd(x, y, (0.0, 0.0, size, size), tile_r))
                row += bytes(int(round(c)) for c in colour) + bytes([int(round(alpha * 255))])
            else:
                row += bytes(int(round(c)) for c in colour)
        rows.append(bytes(row))
    return rows


def png(size, rows, with_alpha):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    colour_type = 6 if with_alpha else 2
    header = struct.pack(">IIBBBBB", size, size, 8, colour_type, 0, 0, 0)
    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(png_bytes):
    # One entry; 0 in the width and height bytes means 256.
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(png_bytes), 6 + 16)
    return header + entry + png_bytes


def main():
    with open(os.path.join(HERE, "trovik.png"), "wb") as f:
        f.write(png(1024, render(1024, False), False))
    with open(os.path.join(HERE, "trovik-256.png"), "wb") as f:
        f.write(png(256, render(256, False), False))
    os.makedirs(os.path.join(HERE, "windows"), exist_ok=True)
    with open(os.path.join(HERE, "windows", "trovik.ico"), "wb") as f:
        f.write(ico(png(256, render(256, True), True)))


if __name__ == "__main__":
    main()
