#!/usr/bin/env python3
"""Writes samples/studio.hdr: a small photographic-studio environment (soft overhead and side
boxes, a warm horizon and a dark floor) as a Radiance RGBE image, 256 x 128, flat scanlines."""
import math
import struct
import sys

W, H = 256, 128


def radiance(u, v):
    """Linear RGB for the direction at image position (u, v) in [0,1) (v = 0 at the zenith)."""
    theta = v * math.pi
    phi = (u - 0.5) * 2 * math.pi
    y = math.cos(theta)
    if y < 0:  # below the horizon: a dark studio floor
        return (0.05, 0.05, 0.055)
    sky = 0.12 + 0.1 * y
    r, g, b = sky * 1.0, sky * 1.0, sky * 1.05
    # Two soft boxes: one overhead-front, one to the left.
    for centre_phi, centre_y, size, power in ((0.3, 0.75, 0.35, 5.0), (-1.7, 0.35, 0.3, 2.5)):
        d_phi = math.atan2(math.sin(phi - centre_phi), math.cos(phi - centre_phi))
        if abs(d_phi) < size and abs(y - centre_y) < size * 0.6:
            r, g, b = r + power, g + power, b + power * 0.97
    # Warm light near the horizon.
    glow = math.exp(-y * 12) * 0.25
    return (r + glow, g + glow * 0.8, b + glow * 0.5)


def rgbe(c):
    m = max(c)
    if m < 1e-32:
        return bytes((0, 0, 0, 0))
    mantissa, exponent = math.frexp(m)
    scale = mantissa * 256.0 / m
    return bytes((int(c[0] * scale), int(c[1] * scale), int(c[2] * scale), exponent + 128))


def main(path):
    with open(path, "wb") as f:
        f.write(b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n")
        f.write(b"-Y %d +X %d\n" % (H, W))
        for row in range(H):  # top row first, as Radiance files store them
            v = (row + 0.5) / H
            f.write(b"".join(rgbe(radiance((x + 0.5) / W, v)) for x in range(W)))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "studio.hdr")
