#!/usr/bin/env python3
"""Writes the crafted files of crashers/{otf,msg,tiff,jpeg2000,pdf,ooxml}/ that name the same bytes
again and again (see README.md); run from this folder."""
import struct
import zlib
from pathlib import Path


def write(path, data):
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    Path(path).write_bytes(data)


def font_of_shared_names(records):
    """FontFamily records, all naming one 64 KB string of blanks."""
    rec = b"".join(struct.pack(">6H", 3, 1, 0x409, 1, 65534, 0) for _ in range(records))
    table = struct.pack(">3H", 0, records, 0) + rec + b"\0 " * 32767
    head = b"\0\1\0\0" + struct.pack(">H", 1) + b"\0" * 6
    return head + b"name" + b"\0" * 4 + struct.pack(">II", 28, len(table)) + table


def compound_file_of_shared_stream(sectors, entries):
    """One stream of 512-byte sectors (a mail header in UTF-16) named by many directory entries."""
    end = 0xFFFFFFFE
    dir_sectors = (entries * 128 + 511) // 512
    fat_sectors = (1 + dir_sectors + sectors) // 128 + 1
    start = fat_sectors + dir_sectors
    fat = [0xFFFFFFFF] * (fat_sectors * 128)
    for i in range(fat_sectors):
        fat[i] = 0xFFFFFFFD
    for first, count in ((fat_sectors, dir_sectors), (start, sectors)):
        for i in range(count):
            fat[first + i] = first + i + 1 if i + 1 < count else end
    header = bytearray(512)
    header[0:8] = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"
    struct.pack_into("<5H", header, 24, 0x3E, 3, 0xFFFE, 9, 6)
    struct.pack_into("<8I", header, 44, fat_sectors, fat_sectors, 0, 4096, end, 0, end, 0)
    for i in range(109):
        struct.pack_into("<I", header, 76 + 4 * i, i if i < fat_sectors else 0xFFFFFFFF)

    def entry(name, kind, first, size):
        e = bytearray(128)
        raw = name.encode("utf-16-le") + b"\0\0"
        e[0:len(raw)] = raw
        struct.pack_into("<H", e, 64, len(raw))
        e[66] = kind
        struct.pack_into("<IQ", e, 116, first, size)
        return bytes(e)

    directory = entry("Root Entry", 5, end, 0)
    directory += entry("__substg1.0_007D001F", 2, start, sectors * 512) * (entries - 1)
    directory += b"\0" * (dir_sectors * 512 - len(directory))
    line = ("Subject: " + "x" * 200 + "\r\n").encode("utf-16-le")
    stream = (line * (sectors * 512 // len(line) + 1))[: sectors * 512]
    return bytes(header) + b"".join(struct.pack("<I", x) for x in fat) + directory + stream


def tiff_of_shared_maker_note(text_bytes):
    """IFD0 and 15 EXIF directories of maker-note entries naming one Nikon maker note, whose
    254 strings all lie at one offset."""
    entries, subs = 254, 15
    ifd_bytes = 2 + 12 * entries + 4
    make = b"NIKON CORPORATION\0"
    make_at = 8 + ifd_bytes * (1 + subs)
    note_at = make_at + len(make)
    out = b"II*\0" + struct.pack("<I", 8)
    for ifd in range(1 + subs):
        body = b""
        if ifd == 0:
            body += struct.pack("<HHII", 271, 2, len(make), make_at)
            body += b"".join(struct.pack("<HHII", 34665, 4, 1, 8 + ifd_bytes * s)
                             for s in range(1, subs + 1))
        body += struct.pack("<HHII", 37500, 7, 10, note_at) * (entries - len(body) // 12)
        out += struct.pack("<H", entries) + body + b"\0" * 4
    note = b"Nikon\0\x02\x10\0\0II*\0" + struct.pack("<IH", 8, entries)
    note += b"".join(struct.pack("<HHII", tag, 2, text_bytes, 8 + ifd_bytes)
                     for tag in range(1, entries + 1))
    return out + make + note + b"\0" * 4 + b"A" * text_bytes


def jp2_of_long_paths(depth, texts):
    """An XML box nesting elements of long names above many elements that each hold a text."""
    names = ["n%d%s" % (i, "x" * 1000) for i in range(depth)]
    xml = "".join("<%s>" % n for n in names)
    xml += "".join("<e%d>t</e%d>" % (i, i) for i in range(texts))
    xml += "".join("</%s>" % n for n in reversed(names))
    data = xml.encode()
    signature = struct.pack(">I", 12) + b"jP  " + struct.pack(">I", 0x0D0A870A)
    return signature + struct.pack(">I", 8 + len(data)) + b"xml " + data


def pdf(objects):
    out = b"%PDF-1.4\n"
    for number, body in objects:
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    return out + b"trailer\n<< /Root 1 0 R >>\n%%EOF\n"


def stream(dictionary, data):
    return b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def pdf_of_object_stream_bombs(count):
    """Object streams whose Flate data inflate to 32 MB each of "1 0 " pairs."""
    packed = zlib.compress(b"1 0 " * (8 * 1024 * 1024 - 64), 9)
    dictionary = b"/Type /ObjStm /N 9000000 /First 4 /Filter /FlateDecode"
    return pdf([(10 + k, stream(dictionary, packed)) for k in range(count)])


def pdf_of_shared_page_parts(font_names, content_refs):
    """A page naming one font (whose CMap maps 65,536 codes) under many names, and a page naming
    one content stream many times."""
    fonts = b" ".join(b"/F%d 4 0 R" % i for i in range(font_names))
    cmap = b"begincmap\n1 beginbfrange\n<0000> <FFFF> <0041>\nendbfrange\nendcmap"
    return pdf([
        (1, b"<< /Type /Catalog /Pages 2 0 R >>"),
        (2, b"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>"),
        (3, b"<< /Type /Page /Parent 2 0 R /Resources << /Font << " + fonts +
         b" >> >> /Contents 7 0 R >>"),
        (4, b"<< /Type /Font /ToUnicode 5 0 R >>"),
        (5, stream(b"", cmap)),
        (6, b"<< /Type /Page /Parent 2 0 R /Contents [" + b" ".join([b"8 0 R"] * content_refs) +
         b"] >>"),
        (7, stream(b"", b"BT ET")),
        (8, stream(b"", b"0 0 m 1 1 l S\n" * 1000)),
    ])


def docx_of_xml_bomb():
    """The OOXML mode byte, then an archive whose docProps/core.xml inflates to 32 MB."""
    import io
    import zipfile
    xml = (b'<cp:coreProperties xmlns:cp="x">' + b"<a/>" * (8 * 1024 * 1024) +
           b"</cp:coreProperties>")
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        # A fixed date, so that the file is the same on every run.
        member = zipfile.ZipInfo("docProps/core.xml", date_time=(1980, 1, 1, 0, 0, 0))
        archive.writestr(member, xml, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    return b"\0" + buffer.getvalue()


write("crashers/otf/slow_records_share_one_string.otf", font_of_shared_names(8000))
write("crashers/msg/slow_entries_share_one_stream.msg", compound_file_of_shared_stream(200, 800))
write("crashers/tiff/slow_entries_share_one_maker_note.tif", tiff_of_shared_maker_note(50000))
write("crashers/jpeg2000/huge_keys_of_long_paths.jp2", jp2_of_long_paths(60, 2000))
write("crashers/pdf/huge_object_streams_inflate.pdf", pdf_of_object_stream_bombs(4))
write("crashers/pdf/slow_pages_share_font_and_contents.pdf", pdf_of_shared_page_parts(100, 3000))
write("crashers/ooxml/huge_core_properties_inflate.bin", docx_of_xml_bomb())
