#!/usr/bin/env python3
"""Writes the two crafted HEIF files of crashers/qtff/ (see README.md); run from this folder."""
import struct
import sys
from pathlib import Path


def box(kind, body):
    return struct.pack(">I", len(body) + 8) + kind + body


def full(kind, version, body):
    return box(kind, bytes([version, 0, 0, 0]) + body)


def exif_entry(item):
    return full(b"infe", 2, struct.pack(">HH", item, 0) + b"Exif\0")


def heif(iinf_entries, iloc):
    iinf = full(b"iinf", 0, struct.pack(">H", len(iinf_entries)) + b"".join(iinf_entries))
    return box(b"ftyp", b"heic\0\0\0\0mif1heic") + full(b"meta", 0, iinf + iloc)


def empty_extents():
    # Offset, length and base-offset sizes 0: every extent is read from no byte at all, yet
    # 65,535 items each declare 65,535 of them.
    items = struct.pack(">HHH", 1, 0, 0xFFFF) * 0xFFFF
    return heif([exif_entry(1)], full(b"iloc", 0, struct.pack(">HH", 0x0000, 0xFFFF) + items))


def shared_item():
    # 100 Exif entries all naming item 1, whose 4,000 extents each claim 4 GB from offset 0.
    extents = struct.pack(">II", 0, 0xFFFFFFFF) * 4000
    item = struct.pack(">HHHH", 1, 0, 0, 4000) + extents
    iloc = full(b"iloc", 1, struct.pack(">HH", 0x4400, 1) + item)
    return heif([exif_entry(1)] * 100, iloc)


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "crashers/qtff")
    out.mkdir(parents=True, exist_ok=True)
    (out / "huge_iloc_of_empty_extents.heic").write_bytes(empty_extents())
    (out / "slow_exif_entries_share_item.heic").write_bytes(shared_item())


main()
