#!/usr/bin/env python3
"""Writes translations/vistrel_de.qm: one German message ("VMainWindow", "Open" -> "Öffnen")
in Qt's binary translation format, for machines without lrelease."""
import os
import struct

MAGIC = bytes([0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
               0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD])
HASHES, MESSAGES = 0x42, 0x69
TAG_END, TAG_TRANSLATION, TAG_SOURCE_TEXT, TAG_CONTEXT = 1, 3, 6, 7


def elf_hash(text: bytes) -> int:
    h = 0
    for byte in text:
        h = ((h << 4) + byte) & 0xFFFFFFFF
        g = h & 0xF0000000
        if g:
            h ^= g >> 24
        h &= ~g & 0xFFFFFFFF
    return h or 1


def field(tag: int, data: bytes) -> bytes:
    return struct.pack(">BI", tag, len(data)) + data


def block(tag: int, data: bytes) -> bytes:
    return struct.pack(">BI", tag, len(data)) + data


def main() -> None:
    context, source, translation = b"VMainWindow", b"Open", "Öffnen"
    message = (field(TAG_TRANSLATION, translation.encode("utf-16-be"))
               + field(TAG_CONTEXT, context)
               + field(TAG_SOURCE_TEXT, source)
               + bytes([TAG_END]))
    hashes = struct.pack(">II", elf_hash(source), 0)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "translations", "vistrel_de.qm")
    with open(out, "wb") as f:
        f.write(MAGIC + block(HASHES, hashes) + block(MESSAGES, message))


if __name__ == "__main__":
    main()
