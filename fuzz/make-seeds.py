#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (corpus/<Target>/): tiny files of each variant a reader
tells apart, so that fuzzing starts from every branch of the headers. Run from anywhere; rewrites
the seed files it owns and leaves other files in the folders alone."""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# A 5 x 3 picture of palette indices, and the colours (r, g, b, a) they stand for.
INDICES = [[0, 1, 2, 3, 1], [2, 3, 0, 1, 0], [3, 0, 1, 2, 3]]
COLOURS = [(128, 0, 0, 255), (255, 255, 255, 0), (0, 0, 255, 128), (0, 200, 100, 255)]
W, H = 5, 3


def rows(top_down=False):
    return list(INDICES) if top_down else list(reversed(INDICES))


def pad(row):
    return row + b"\0" * (-len(row) % 4)


def pack_indices(row, bpp):
    bits = "".join(format(i, "0%db" % bpp) for i in row)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def pixel_rows(bpp, top_down=False, masks=None):
    out = b""
    for row in rows(top_down):
        if bpp <= 8:
            data = pack_indices([i % (1 << bpp) for i in row], bpp)
        elif bpp == 24:
            data = b"".join(bytes((b, g, r)) for r, g, b, a in (COLOURS[i] for i in row))
        elif bpp == 16:
            data = b""
            for r, g, b, a in (COLOURS[i] for i in row):
                if masks:  # 5-6-5
                    v = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
                else:  # 5-5-5
                    v = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3
                data += struct.pack("<H", v)
        else:
            data = b"".join(bytes((b, g, r, a)) for r, g, b, a in (COLOURS[i] for i in row))
        out += pad(data)
    return out


def palette(count, entry=4):
    out = b""
    for i in range(count):
        r, g, b, a = COLOURS[i % len(COLOURS)]
        out += bytes((b, g, r, 0))[:entry]
    return out


def info_header(width, height, bpp, compression=0, size_image=0, colours=0, header_size=40, extra=b""):
    head = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bpp, compression, size_image,
                       2835, 2835, colours, 0)
    return (head + extra).ljust(header_size, b"\0")


def bmp(dib, table, pixels):
    offset = 14 + len(dib) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + dib + table + pixels


def plain_bmp(bpp, top_down=False):
    count = 1 << bpp if bpp <= 8 else 0
    return bmp(info_header(W, -H if top_down else H, bpp), palette(count), pixel_rows(bpp, top_down))


def rle8():
    # A run, a literal, a delta, end of line, then a short row and end of bitmap.
    data = bytes((2, 1, 0, 3, 0, 2, 3, 0)) + bytes((0, 0))
    data += bytes((0, 2, 1, 0)) + bytes((3, 2, 0, 0))
    data += bytes((5, 3, 0, 1))
    return bmp(info_header(W, H, 8, 1, len(data), 4), palette(4), data)


def rle4():
    data = bytes((2, 0x12, 0, 3, 0x30, 0x10)) + bytes((0, 0))
    data += bytes((0, 2, 2, 0, 2, 0x21, 0, 0))
    data += bytes((5, 0x32, 0, 1))
    return bmp(info_header(W, H, 4, 2, len(data), 4), palette(4), data)


def v5_alpha():
    masks = struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    return bmp(info_header(W, H, 32, 3, header_size=124, extra=masks), b"", pixel_rows(32))


def bitfields565():
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    return bmp(info_header(W, H, 16, 3), masks, pixel_rows(16, masks=True))


def core8():
    dib = struct.pack("<IHHHH", 12, W, H, 1, 8)
    return bmp(dib, palette(4, 3), pixel_rows(8))


def large24(width=48, height=32):
    # Larger than a thumbnail, and than the first read of the streamed reader (4 kB).
    data = b""
    for y in range(height):
        data += pad(bytes(((x * 5 + y * 3) % 256 if c != 1 else (x * y) % 256)
                          for x in range(width) for c in range(3)))
    return bmp(info_header(width, height, 24), b"", data)


def icon_bmp_entry(bpp, size):
    indices = [[(x + y) % 4 for x in range(size)] for y in range(size)]
    colour = b""
    for row in reversed(indices):
        if bpp <= 8:
            colour += pad(pack_indices(row, bpp) if bpp < 8 else bytes(row))
        elif bpp == 24:
            colour += pad(b"".join(bytes(COLOURS[i][2::-1]) for i in row))
        else:
            colour += pad(b"".join(bytes(COLOURS[i][2::-1] + (COLOURS[i][3],)) for i in row))
    mask = b"".join(pad(pack_indices([1 if i == 1 else 0 for i in row], 1)) for row in reversed(indices))
    count = 1 << bpp if bpp <= 8 else 0
    return info_header(size, 2 * size, bpp) + palette(count) + colour + mask


def png(size):
    raw = b"".join(b"\0" + b"".join(bytes(COLOURS[(x + y) % 4]) for x in range(size)) for y in range(size))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def ico(entries):
    """entries: (width, height, bpp, bytes) in directory order."""
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    images = b""
    for width, height, bpp, data in entries:
        colours = 1 << bpp if bpp < 8 else 0
        out += struct.pack("<BBBBHHII", width % 256, height % 256, colours % 256, 0, 1, bpp, len(data),
                           offset + len(images))
        images += data
    return out + images


def emf(records=b"", count=0, handles=1):
    eof = struct.pack("<IIIII", 14, 20, 0, 16, 20)
    header_size = 88
    total = header_size + len(records) + len(eof)
    count = count or 2 + (1 if records else 0)
    header = struct.pack("<II4i4iIIIIHHIII2i2i", 1, header_size, 0, 0, 9, 5, 0, 0, 264, 132, 0x464D4520,
                         0x10000, total, count, handles, 0, 0, 0, 0, 1024, 768, 320, 240)
    return header + records + eof


def emf_with_line():
    move = struct.pack("<IIii", 27, 16, 1, 1)
    line = struct.pack("<IIii", 54, 16, 8, 4)
    return emf(move + line)


def emr(kind, fields=b""):
    fields += b"\0" * (-len(fields) % 4)
    return struct.pack("<II", kind, 8 + len(fields)) + fields


def dib():
    """A 2 x 2 24-bit BITMAPINFO and its bits."""
    info = info_header(2, 2, 24)
    bits = pad(bytes((0, 0, 255, 0, 255, 0))) + pad(bytes((255, 0, 0, 255, 255, 255)))
    return info, bits


def emf_drawing():
    """Objects, mapping, figures, a path, a clip, text and a bitmap: one record of each kind the player
    draws."""
    r = emr(17, struct.pack("<i", 8))  # SetMapMode anisotropic
    r += emr(9, struct.pack("<ii", 100, 100)) + emr(11, struct.pack("<ii", 9, 5))  # window, viewport
    r += emr(38, struct.pack("<IIiiI", 1, 1, 2, 0, 0xFF))  # CreatePen: dashed, red
    r += emr(39, struct.pack("<IIII", 2, 2, 0xFF0000, 3))  # CreateBrushIndirect: hatched, blue
    r += emr(37, struct.pack("<I", 1)) + emr(37, struct.pack("<I", 2))
    r += emr(43, struct.pack("<4i", 5, 5, 50, 40)) + emr(42, struct.pack("<4i", 10, 10, 90, 90))
    r += emr(44, struct.pack("<6i", 0, 0, 60, 60, 10, 10)) + emr(45, struct.pack("<8i", 0, 0, 80, 80, 80, 40, 40, 0))
    r += emr(47, struct.pack("<8i", 0, 0, 80, 80, 80, 40, 40, 0))
    r += emr(86, struct.pack("<4iI6h", 0, 0, 9, 5, 3, 1, 1, 8, 1, 4, 4))  # Polygon16
    r += emr(33) + emr(30, struct.pack("<4i", 0, 0, 50, 50))  # SaveDC, IntersectClipRect
    r += emr(35, struct.pack("<6f", 1, 0, 0, 1, 3, 2))  # SetWorldTransform
    r += emr(59) + emr(27, struct.pack("<ii", 0, 0)) + emr(54, struct.pack("<ii", 40, 0))
    r += emr(54, struct.pack("<ii", 0, 40)) + emr(61) + emr(60) + emr(63, struct.pack("<4i", 0, 0, 0, 0))
    r += emr(34, struct.pack("<i", -1))  # RestoreDC
    face = "DejaVu Sans".encode("utf-16-le").ljust(64, b"\0")
    r += emr(82, struct.pack("<I5i8B", 3, -12, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0) + face)
    r += emr(37, struct.pack("<I", 3)) + emr(22, struct.pack("<I", 24))
    text = "Ab".encode("utf-16-le")
    r += emr(84, struct.pack("<4iIff2iIII4iI", 0, 0, -1, -1, 1, 1, 1, 20, 60, 2, 76, 0, 0, 0, -1, -1, 84)
             + text + b"\0\0" + struct.pack("<2i", 8, 8))
    info, bits = dib()
    r += emr(81, struct.pack("<4i6i4iIIii", 0, 0, 9, 5, 60, 5, 0, 0, 2, 2, 80, len(info), 80 + len(info),
                             len(bits), 0, 0xCC0020, 20, 20) + info + bits)
    r += emr(40, struct.pack("<I", 2)) + emr(37, struct.pack("<I", 0x80000005))  # stock null brush
    return emf(r, handles=4)


def wmf_drawing():
    """Objects, figures, text and a bitmap in a placeable WMF: one record of each kind the player draws."""
    def rec(function, words=(), tail=b""):
        body = struct.pack("<%dh" % len(words), *words) + tail
        body += b"\0" * (len(body) % 2)
        return struct.pack("<IH", 3 + len(body) // 2, function) + body
    r = rec(0x020B, (0, 0)) + rec(0x020C, (40, 60))
    r += rec(0x02FA, (2, 1, 0, 0xFF, 0)) + rec(0x02FC, (2, 0, 0xFF, 5))  # pen: dotted; brush: hatched
    r += rec(0x012D, (0,)) + rec(0x012D, (1,))
    r += rec(0x041B, (30, 40, 2, 2)) + rec(0x0418, (38, 58, 10, 20)) + rec(0x061C, (6, 6, 20, 20, 0, 0))
    r += rec(0x0817, (0, 30, 20, 60, 40, 60, 0, 0)) + rec(0x081A, (0, 30, 20, 60, 40, 60, 0, 0))
    r += rec(0x0324, (3, 1, 1, 30, 1, 15, 30)) + rec(0x0538, (2, 3, 3, 0, 0, 9, 0, 0, 9, 20, 20, 29, 20, 20, 29))
    r += rec(0x0325, (2, 0, 0, 59, 39)) + rec(0x0214, (5, 5)) + rec(0x0213, (35, 55))
    r += rec(0x001E) + rec(0x0416, (30, 30, 10, 10)) + rec(0x0127, (-1,))
    r += rec(0x02FB, (-10, 0, 0, 0, 400, 0, 0, 0, 0), b"DejaVu Sans".ljust(32, b"\0"))
    r += rec(0x012D, (2,)) + rec(0x0521, (2,), b"Ab" + struct.pack("<hh", 20, 5))
    r += rec(0x0A32, (30, 5, 2, 2, 0, 20, 20, 35), b"Cd" + struct.pack("<hh", 6, 6))
    info, bits = dib()
    r += rec(0x0F43, (0x20, 0xCC, 0, 2, 2, 0, 0, 10, 10, 25, 45), info + bits)
    r += rec(0x01F0, (1,)) + struct.pack("<IH", 3, 0)
    header = struct.pack("<HHHIHIH", 1, 9, 0x300, (18 + len(r)) // 2, 3, 64, 0)
    head = struct.pack("<IH4hHI", 0x9AC6CDD7, 0, 0, 0, 60, 40, 1440, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", head[:20]):
        checksum ^= word
    return head + struct.pack("<H", checksum) + header + r


def wmf(placeable):
    records = struct.pack("<IHhh", 5, 0x020C, 40, 60)  # SetWindowExt: height, width
    records += struct.pack("<IHhh", 5, 0x020B, 0, 0)  # SetWindowOrg
    records += struct.pack("<IH", 3, 0)
    header = struct.pack("<HHHIHIH", 1, 9, 0x300, (18 + len(records)) // 2, 0, 5, 0)
    body = header + records
    if not placeable:
        return body
    head = struct.pack("<IH4hHI", 0x9AC6CDD7, 0, 0, 0, 60, 40, 1440, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", head[:20]):
        checksum ^= word
    return head + struct.pack("<H", checksum) + body


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    bitmaps = {
        "1bit.bmp": plain_bmp(1), "4bit.bmp": plain_bmp(4), "8bit.bmp": plain_bmp(8),
        "24bit.bmp": plain_bmp(24), "24bit-topdown.bmp": plain_bmp(24, True), "16bit-555.bmp": plain_bmp(16),
        "16bit-565.bmp": bitfields565(), "32bit-alpha.bmp": plain_bmp(32), "32bit-v5.bmp": v5_alpha(),
        "core8.bmp": core8(), "rle8.bmp": rle8(), "rle4.bmp": rle4(),
    }
    for name, data in bitmaps.items():
        write("BmpDecode", name, data)
        write("BmpThumbnail", name, data)
        write("BmpFacts", name, data)
    write("BmpThumbnail", "48x32-24bit.bmp", large24())
    # Columns of ten and of fourteen or fifteen pixels in the target's 7 x 5 box.
    write("BmpThumbnail", "70x40-24bit.bmp", large24(70, 40))
    write("BmpThumbnail", "100x20-24bit.bmp", large24(100, 20))

    icons = {
        "1bit.ico": ico([(4, 4, 1, icon_bmp_entry(1, 4))]),
        "4bit.ico": ico([(4, 4, 4, icon_bmp_entry(4, 4))]),
        "8bit.ico": ico([(3, 3, 8, icon_bmp_entry(8, 3))]),
        "24bit.ico": ico([(3, 3, 24, icon_bmp_entry(24, 3))]),
        "32bit.ico": ico([(3, 3, 32, icon_bmp_entry(32, 3))]),
        "png.ico": ico([(3, 3, 32, png(3))]),
        "sizes.ico": ico([(2, 2, 32, icon_bmp_entry(32, 2)), (5, 5, 4, icon_bmp_entry(4, 5)),
                          (4, 4, 32, png(4))]),
        "large.ico": ico([(40, 40, 8, icon_bmp_entry(8, 40)), (3, 3, 24, icon_bmp_entry(24, 3))]),
    }
    for name, data in icons.items():
        for target in ("IcoDecode", "IcoEntries", "IcoThumbnail", "IcoFacts"):
            write(target, name, data)

    write("EmfDecode", "minimal.emf", emf())
    write("EmfDecode", "line.emf", emf_with_line())
    write("WmfDecode", "placeable.wmf", wmf(True))
    write("WmfDecode", "plain.wmf", wmf(False))
    write("EmfDecode", "drawing.emf", emf_drawing())
    write("WmfDecode", "drawing.wmf", wmf_drawing())


if __name__ == "__main__":
    main()
