#!/usr/bin/env python3
"""Writes the colour library fixture: two colour folders of group files (".vcl").

    tests/data/colors/make_color_fixture.py

The bytes are built here by hand, not by the program, so the library's reader is tested
against an encoding of its own. Big-endian throughout; a string is a 32-bit byte length and
UTF-16BE text; a colour record is its name and three big-endian binary32 components.

user/ (the default folder, writable):
  Brand.vcl   version 3: "Brand" with Red and Blue; subgroup "Greys" with Mid and its
              subgroup "Dark" with Black
  Broken.vcl  version 3, cut short in its second of three colours
  Locked.vcl  version 3 with the locked byte set: "Paints" with White; subgroup "Inner"
  notes.vcl   another program's file (another magic)
  Old.vcl     version 2, no locked byte: "Old" with Olive
  readme.txt  not a group file
shared/ (a second folder, read-only):
  Team.vcl    version 3: "Team" with Orange
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
GROUP_MAGIC = 0xA0B0F1F1


def text(s):
    data = s.encode("utf-16-be")
    return struct.pack(">I", len(data)) + data


def color(name, r, g, b):
    return text(name) + struct.pack(">fff", r, g, b)


def group(name, colors, subgroups=()):
    out = text(name) + struct.pack(">i", len(colors))
    out += b"".join(color(*c) for c in colors)
    out += struct.pack(">i", len(subgroups))
    return out + b"".join(subgroups)


def group_file(version, body, locked=None):
    head = struct.pack(">Ih", GROUP_MAGIC, version)
    if version == 3:
        head += bytes([1 if locked else 0])
    return head + body


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    with open(os.path.join(HERE, folder, name), "wb") as f:
        f.write(data)


def main():
    dark = group("Dark", [("Black", 0.0, 0.0, 0.0)])
    greys = group("Greys", [("Mid", 0.5, 0.5, 0.5)], [dark])
    write("user", "Brand.vcl",
          group_file(3, group("Brand", [("Red", 1.0, 0.0, 0.0), ("Blue", 0.0, 0.0, 1.0)], [greys])))
    broken = group_file(3, text("Broken") + struct.pack(">i", 3) + color("One", 0.1, 0.2, 0.3)
                        + color("Two", 0.4, 0.5, 0.6))
    write("user", "Broken.vcl", broken[:-6])
    inner = group("Inner", [("Cream", 1.0, 0.95, 0.8)])
    write("user", "Locked.vcl", group_file(3, group("Paints", [("White", 1.0, 1.0, 1.0)], [inner]), locked=True))
    write("user", "notes.vcl", b"plain notes, not colours\n")
    write("user", "Old.vcl", group_file(2, group("Old", [("Olive", 0.5, 0.5, 0.0)])))
    write("user", "readme.txt", b"not a group file\n")
    write("shared", "Team.vcl", group_file(3, group("Team", [("Orange", 1.0, 0.5, 0.0)])))


if __name__ == "__main__":
    main()
