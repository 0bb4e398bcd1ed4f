#!/usr/bin/env python3
"""Draws the program's own lighting content: HDR environments and backplates.

    make_content.py hdr KIND WIDTH MEAN [SUN_X SUN_Y SUN_Z] OUT.hdr
    make_content.py backplate KIND WIDTH HEIGHT OUT.png

An environment is a Radiance RGBE latitude-longitude image (WIDTH x WIDTH/2, flat scanlines)
in the engine's frame: +Y up, the image's horizontal centre looking along -Z, the top row at
the zenith. It is scaled so that its mean luminance over the sphere (by solid angle) is MEAN.
KIND is "studio" (soft boxes over a light studio floor), "overcast" (a CIE overcast sky over
grey ground) or "sunny" (a clear sky with a sun toward the world direction SUN_X SUN_Y SUN_Z).

A backplate is an 8-bit RGB PNG: "studio" (a grey sweep with a soft light fall-off),
"horizon" (a blue sky over a pale horizon and a warm floor) or "warm" (a warm white sweep).
"""
import math
import struct
import sys
import zlib

LUMINANCE = (0.2126, 0.7152, 0.0722)


def luminance(c):
    return LUMINANCE[0] * c[0] + LUMINANCE[1] * c[1] + LUMINANCE[2] * c[2]


def direction(s, t):
    """The world direction of map position (s, t), t = 0 at the zenith (the engine's mapping)."""
    phi = (s - 0.5) * 2.0 * math.pi
    theta = t * math.pi
    return (math.sin(theta) * math.sin(phi), math.cos(theta), -math.sin(theta) * math.cos(phi))


def normalised(v):
    length = math.sqrt(sum(x * x for x in v))
    return tuple(x / length for x in v)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def smoothstep(edge0, edge1, x):
    t = min(1.0, max(0.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3.0 - 2.0 * t)


# ---------------------------------------------------------------- environments


def soft_box(d, centre, half_width, half_height, power):
    """A rectangular soft box seen from the origin: its light within the angular rectangle about
    `centre` (a unit direction), with soft edges."""
    along = dot(d, centre)
    if along <= 0.0:
        return 0.0
    # Tangent frame of the box: "right" horizontal, "up" toward the zenith as far as it can be.
    right = normalised((centre[2], 0.0, -centre[0])) if abs(centre[1]) < 0.99 else (1.0, 0.0, 0.0)
    up = (right[1] * centre[2] - right[2] * centre[1], right[2] * centre[0] - right[0] * centre[2],
          right[0] * centre[1] - right[1] * centre[0])
    x = dot(d, right) / along
    y = dot(d, up) / along
    edge = 0.08
    return power * (1.0 - smoothstep(half_width - edge, half_width + edge, abs(x))) * \
        (1.0 - smoothstep(half_height - edge, half_height + edge, abs(y)))


STUDIO_BOXES = (
    # centre direction (world), half width, half height (tangents), power
    (normalised((0.0, 1.0, -0.25)), 0.45, 0.45, 9.0),   # overhead, a little toward the camera
    (normalised((-0.8, 0.45, -0.6)), 0.35, 0.5, 6.0),   # key, front left
    (normalised((0.9, 0.35, 0.45)), 0.25, 0.6, 4.0),    # rim, back right
    (normalised((0.7, 0.2, -0.8)), 0.6, 0.15, 2.0),     # low fill strip, front right
)


def studio(d):
    y = d[1]
    if y < 0.0:
        # A light grey studio floor, a shade darker toward the walls.
        floor = 0.32 + 0.06 * min(1.0, -y * 3.0)
        return (floor, floor, floor * 1.01)
    wall = 0.08 + 0.05 * y
    light = sum(soft_box(d, *box) for box in STUDIO_BOXES)
    return (wall + light, wall + light, wall * 1.04 + light * 0.98)


def overcast(d):
    y = d[1]
    if y < 0.0:
        # Ground of albedo 0.2 lit by the overcast sky (its irradiance is 7/9 pi of the zenith).
        g = 0.2 * 7.0 / 9.0
        return (g * 1.05, g, g * 0.9)
    # CIE overcast sky: luminance grows threefold from the horizon to the zenith.
    sky = (1.0 + 2.0 * y) / 3.0
    return (sky * 0.97, sky, sky * 1.04)


SUN_RADIUS = math.radians(1.0)


def sunny(d, sun):
    y = d[1]
    if y < 0.0:
        g = 0.08 + 0.02 * min(1.0, -y * 4.0)
        return (g * 1.2, g * 1.1, g * 0.8)
    # Clear sky: deep blue at the zenith, pale toward the horizon, brighter around the sun.
    horizon = math.exp(-y * 4.0)
    around_sun = max(0.0, dot(d, sun))
    glow = 0.3 * around_sun ** 16 + 0.3 * around_sun ** 256
    r = 0.10 + 0.35 * horizon + glow
    g = 0.18 + 0.35 * horizon + glow * 0.95
    b = 0.42 + 0.30 * horizon + glow * 0.85
    return (r, g, b)


def sun_radiance(sky_irradiance):
    """The sun disc's radiance: its irradiance at normal incidence four times what the sky
    gives a level plane, as on a clear day."""
    solid_angle = 2.0 * math.pi * (1.0 - math.cos(SUN_RADIUS))
    return 4.0 * sky_irradiance / solid_angle


def environment(kind, width, sun):
    height = width // 2
    rows = []
    for row in range(height):
        t = (row + 0.5) / height
        line = []
        for x in range(width):
            d = direction((x + 0.5) / width, t)
            if kind == "studio":
                line.append(studio(d))
            elif kind == "overcast":
                line.append(overcast(d))
            else:
                line.append(sunny(d, sun))
        rows.append(line)
    if kind == "sunny":
        add_sun(rows, width, height, sun)
    return rows


def add_sun(rows, width, height, sun):
    # What the sky alone gives a level plane.
    irradiance = 0.0
    for row, line in enumerate(rows):
        t0, t1 = row / height, (row + 1) / height
        solid = (math.cos(math.pi * t0) - math.cos(math.pi * t1)) * 2.0 * math.pi / width
        cosine = math.cos(math.pi * (row + 0.5) / height)
        if cosine > 0.0:
            irradiance += sum(luminance(c) for c in line) * solid * cosine
    radiance = sun_radiance(irradiance)
    cos_radius = math.cos(SUN_RADIUS)
    # Only the rows near the sun can hold it.
    sun_t = math.acos(max(-1.0, min(1.0, sun[1]))) / math.pi
    reach = 3 * SUN_RADIUS / math.pi
    for row in range(max(0, int((sun_t - reach) * height)), min(height, int((sun_t + reach) * height) + 1)):
        for x in range(width):
            # Four sub-samples a texel: the small disc keeps its solid angle.
            covered = 0
            for sx, sy in ((0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)):
                d = direction((x + sx) / width, (row + sy) / height)
                covered += dot(d, sun) >= cos_radius
            if covered:
                share = covered / 4.0
                c = rows[row][x]
                rows[row][x] = (c[0] + radiance * share, c[1] + radiance * share * 0.97,
                                c[2] + radiance * share * 0.92)


def mean_luminance(rows, width, height):
    total = 0.0
    for row, line in enumerate(rows):
        t0, t1 = row / height, (row + 1) / height
        solid = (math.cos(math.pi * t0) - math.cos(math.pi * t1)) * 2.0 * math.pi / width
        total += sum(luminance(c) for c in line) * solid
    return total / (4.0 * math.pi)


def rgbe(c):
    m = max(c)
    if m < 1e-32:
        return b"\0\0\0\0"
    mantissa, exponent = math.frexp(m)
    scale = mantissa * 256.0 / m
    return bytes((min(255, int(c[0] * scale + 0.5)), min(255, int(c[1] * scale + 0.5)),
                  min(255, int(c[2] * scale + 0.5)), exponent + 128))


def write_hdr(path, rows, width, height):
    with open(path, "wb") as f:
        f.write(b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n")
        f.write(b"-Y %d +X %d\n" % (height, width))
        for line in rows:  # top row first, as Radiance files store them
            f.write(b"".join(rgbe(c) for c in line))


def make_hdr(kind, width, mean, sun, path):
    if kind not in ("studio", "overcast", "sunny"):
        raise SystemExit("unknown environment kind: " + kind)
    if kind == "sunny" and sun is None:
        raise SystemExit("a sunny sky needs the sun's direction")
    height = width // 2
    rows = environment(kind, width, normalised(sun) if sun else None)
    scale = mean / mean_luminance(rows, width, height)
    rows = [[(c[0] * scale, c[1] * scale, c[2] * scale) for c in line] for line in rows]
    write_hdr(path, rows, width, height)


# ---------------------------------------------------------------- backplates


def backplate_colour(kind, u, v):
    """sRGB colour (0..1) at (u, v), v = 0 at the top."""
    if kind == "studio":
        # A grey sweep: lighter in the middle, the floor's curve softly darker at the bottom.
        centre = math.exp(-((u - 0.5) ** 2) * 3.0 - ((v - 0.45) ** 2) * 2.0)
        g = 0.42 + 0.38 * centre - 0.1 * smoothstep(0.7, 1.0, v)
        return (g, g, g * 1.02)
    if kind == "warm":
        centre = math.exp(-((u - 0.5) ** 2) * 2.0 - ((v - 0.5) ** 2) * 2.5)
        g = 0.62 + 0.33 * centre
        return (g, g * 0.95, g * 0.86)
    # horizon: blue sky to a pale horizon at 60 % height, then a warm floor.
    if v < 0.6:
        h = v / 0.6
        return (0.30 + 0.55 * h ** 2, 0.50 + 0.40 * h ** 2, 0.85 + 0.10 * h)
    f = (v - 0.6) / 0.4
    return (0.72 - 0.25 * f, 0.66 - 0.24 * f, 0.55 - 0.2 * f)


def png_chunk(kind, data):
    chunk = kind + data
    return struct.pack(">I", len(data)) + chunk + struct.pack(">I", zlib.crc32(chunk) & 0xFFFFFFFF)


def make_backplate(kind, width, height, path):
    if kind not in ("studio", "warm", "horizon"):
        raise SystemExit("unknown backplate kind: " + kind)
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # no filter
        v = (y + 0.5) / height
        for x in range(width):
            c = backplate_colour(kind, (x + 0.5) / width, v)
            # A little ordered dither keeps the smooth gradients free of bands.
            dither = (((x * 7 + y * 13) % 16) / 16.0 - 0.5) / 255.0
            raw.extend(max(0, min(255, int((ch + dither) * 255.0 + 0.5))) for ch in c)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(png_chunk(b"IEND", b""))


def main(argv):
    if len(argv) >= 5 and argv[0] == "hdr":
        kind, width, mean = argv[1], int(argv[2]), float(argv[3])
        sun = tuple(float(x) for x in argv[4:7]) if len(argv) == 8 else None
        make_hdr(kind, width, mean, sun, argv[-1])
    elif len(argv) == 5 and argv[0] == "backplate":
        make_backplate(argv[1], int(argv[2]), int(argv[3]), argv[4])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
