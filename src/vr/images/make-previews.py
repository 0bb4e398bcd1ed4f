#!/usr/bin/env python3
"""Draws the turntable wizard's preview loops: a shaded cube seen along each turntable kind's
camera path, 20 frames of 128 x 128 pixels per kind. Run from this folder; it rewrites the PNGs."""
import math
import os
import struct
import zlib

SIZE = 128
FRAMES = 20
# kind folder -> (azimuth, inclination) in degrees of frame i
PATHS = {
    "turntable": lambda t: (360.0 * t, 20.0),
    "full": lambda t: (360.0 * t, 70.0 * math.sin(2.0 * math.pi * t)),
    "hemi": lambda t: (360.0 * t, 40.0 + 35.0 * math.sin(2.0 * math.pi * t)),
    "tumble": lambda t: (30.0, 360.0 * t),
    "custom": lambda t: (60.0 * math.sin(2.0 * math.pi * t), 30.0 * math.cos(2.0 * math.pi * t)),
}
FACES = [  # corner indices, base colour
    ((0, 1, 3, 2), (200, 80, 60)), ((4, 6, 7, 5), (200, 80, 60)),
    ((0, 4, 5, 1), (70, 160, 90)), ((2, 3, 7, 6), (70, 160, 90)),
    ((0, 2, 6, 4), (70, 110, 200)), ((1, 5, 7, 3), (70, 110, 200)),
]
CORNERS = [(x, y, z) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]


def camera(azimuth, inclination):
    a, i = math.radians(azimuth), math.radians(inclination)
    forward = (-math.cos(a) * math.cos(i), -math.sin(i), -math.sin(a) * math.cos(i))
    up_hint = (0.0, 1.0, 0.0) if abs(math.cos(i)) > 1e-3 else (math.cos(a), 0.0, math.sin(a))
    right = normal(cross(forward, up_hint))
    if math.cos(i) < 0:  # over the top: keep the picture upright along the path
        right = tuple(-c for c in right)
    up = cross(right, forward)
    return forward, right, up


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normal(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def project(point, view):
    forward, right, up = view
    eye = tuple(-6.0 * c for c in forward)
    rel = tuple(p - e for p, e in zip(point, eye))
    depth = dot(rel, forward)
    scale = SIZE * 1.1 / depth
    return (SIZE / 2 + dot(rel, right) * scale, SIZE / 2 - dot(rel, up) * scale, depth)


def inside(px, py, poly):
    sign = 0
    for k in range(len(poly)):
        x0, y0 = poly[k][:2]
        x1, y1 = poly[(k + 1) % len(poly)][:2]
        c = (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0)
        if c != 0:
            if sign == 0:
                sign = 1 if c > 0 else -1
            elif (c > 0) != (sign > 0):
                return False
    return True


def frame(azimuth, inclination):
    view = camera(azimuth, inclination)
    light = normal((0.4, 0.8, 0.5))
    pixels = [[(40, 44, 52)] * SIZE for _ in range(SIZE)]
    shown = []
    for corners, colour in FACES:
        pts = [CORNERS[c] for c in corners]
        centre = tuple(sum(p[k] for p in pts) / 4 for k in range(3))
        if dot(centre, view[0]) >= 0:  # faces away from the eye
            continue
        shade = 0.45 + 0.55 * max(0.0, dot(normal(centre), light))
        poly = [project(p, view) for p in pts]
        shown.append((sum(p[2] for p in poly) / 4, poly, tuple(min(255, int(c * shade)) for c in colour)))
    for _, poly, colour in sorted(shown, key=lambda s: -s[0]):
        xs = [p[0] for p in poly]
        ys = [p[1] for p in poly]
        for y in range(max(0, int(min(ys))), min(SIZE, int(max(ys)) + 1)):
            for x in range(max(0, int(min(xs))), min(SIZE, int(max(xs)) + 1)):
                if inside(x + 0.5, y + 0.5, poly):
                    pixels[y][x] = colour
    return pixels


def write_png(path, pixels):
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                  chunk(b"IEND", b""))


for kind, path in PATHS.items():
    os.makedirs(kind, exist_ok=True)
    for i in range(FRAMES):
        azimuth, inclination = path(i / FRAMES)
        write_png(os.path.join(kind, "%d.png" % i), frame(azimuth, inclination))
