#!/usr/bin/env python3
"""Writes the synthetic HEIF and CR3 seeds of the QuickTime reader's fuzz target into qtff/, and
those of the HEIF item target into heif/: ffmpeg writes neither format, and no corpus file is
copied."""
import struct
import sys
from pathlib import Path


def box(kind, body):
    return struct.pack(">I", len(body) + 8) + kind + body


def full(kind, version, body):
    return box(kind, bytes([version, 0, 0, 0]) + body)


def tiff():
    # A little-endian TIFF block with Make and Model.
    entries = [(0x010F, b"Apple\0"), (0x0110, b"iPhone\0")]
    out = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
    data_at = 8 + 2 + 12 * len(entries) + 4
    tail = b""
    for tag, value in entries:
        out += struct.pack("<HHII", tag, 2, len(value), data_at + len(tail))
        tail += value
    return out + struct.pack("<I", 0) + tail


def heif(exif, xmp):
    def meta(base):
        infe = full(b"infe", 2, struct.pack(">HH", 1, 0) + b"hvc1\0")
        infe += full(b"infe", 2, struct.pack(">HH", 2, 0) + b"Exif\0")
        infe += full(b"infe", 2, struct.pack(">HH", 3, 0) + b"mime\0application/rdf+xml\0\0")
        iinf = full(b"iinf", 0, struct.pack(">H", 3) + infe)
        half = len(exif) // 2
        items = [(1, [(0, 4)]), (2, [(0, half), (half, len(exif) - half)]),
                 (3, [(len(exif), len(xmp))])]
        body = struct.pack(">HH", 0x4404, len(items))
        for item, extents in items:
            body += struct.pack(">HHHH", item, 0, 0, len(extents))
            for index, (offset, length) in enumerate(extents):
                body += struct.pack(">III", index, base + offset, length)
        iloc = full(b"iloc", 1, body)
        ipco = box(b"ipco", full(b"ispe", 0, struct.pack(">II", 64, 48)) +
                   full(b"ispe", 0, struct.pack(">II", 4032, 3024)))
        hdlr = full(b"hdlr", 0, b"\0\0\0\0pict" + b"\0" * 13)
        return full(b"meta", 0, hdlr + iinf + iloc + box(b"iprp", ipco))
    ftyp = box(b"ftyp", b"heic\0\0\0\0mif1heic")
    base = len(ftyp) + len(meta(0))
    return ftyp + meta(base) + exif + xmp


def avif_v2(exif, xmp):
    # An AVIF whose iloc is version 2 (32-bit item ids and count) with a base offset, an index
    # field before each extent, and 32-bit ids in infe version 3.
    def meta(base):
        infe = full(b"infe", 3, struct.pack(">IH", 0x10001, 0) + b"av01\0")
        infe += full(b"infe", 3, struct.pack(">IH", 0x10002, 0) + b"Exif\0")
        infe += full(b"infe", 3, struct.pack(">IH", 0x10003, 0) + b"mime\0application/rdf+xml\0\0")
        iinf = full(b"iinf", 1, struct.pack(">I", 3) + infe)
        items = [(0x10001, [(0, 4)]), (0x10002, [(0, len(exif))]),
                 (0x10003, [(len(exif), len(xmp))])]
        body = struct.pack(">HI", 0x4444, len(items))
        for item, extents in items:
            body += struct.pack(">IHHIH", item, 0, 0, base, len(extents))
            for index, (offset, length) in enumerate(extents):
                body += struct.pack(">III", index + 1, offset, length)
        iloc = full(b"iloc", 2, body)
        ipco = box(b"ipco", full(b"ispe", 0, struct.pack(">II", 1920, 1080)))
        hdlr = full(b"hdlr", 0, b"\0\0\0\0pict" + b"\0" * 13)
        return full(b"meta", 0, hdlr + iloc + iinf + box(b"iprp", ipco))
    ftyp = box(b"ftyp", b"avif\0\0\0\0mif1avif")
    base = len(ftyp) + len(meta(0))
    return ftyp + meta(base) + exif + xmp


def cr3(exif):
    uuid = bytes.fromhex("85c0b687820f11e08111f4ce462b6a48")
    inner = box(b"CMT1", exif) + box(b"THMB", b"\0" * 16 + b"\xff\xd8\xff\xd9")
    return box(b"ftyp", b"crx \0\0\0\1") + box(b"moov", box(b"uuid", uuid + inner))


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent / "qtff")
    out.mkdir(parents=True, exist_ok=True)
    exif = struct.pack(">I", 6) + b"Exif\0\0" + tiff()
    xmp = (b"<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/"
           b"02/22-rdf-syntax-ns#'><rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'"
           b" dc:format='image/heic'/></rdf:RDF></x:xmpmeta>")
    (out / "items.heic").write_bytes(heif(exif, xmp))
    (out / "canon.cr3").write_bytes(cr3(tiff()))
    items = out.parent / "heif"
    items.mkdir(parents=True, exist_ok=True)
    (items / "items.heic").write_bytes(heif(exif, xmp))
    (items / "v2_base.avif").write_bytes(avif_v2(exif, xmp))


main()
