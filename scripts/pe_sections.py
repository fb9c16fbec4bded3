"""Appends sections to the PE32+ files of the efi build (used by efi-pe-relocs.py and
efi-pe-hii.py).

append_section(pe, name, make, flags, directory) adds one section after the image's last,
its contents make(va) (the section's address, for contents that hold addresses of their
own), points data directory slot `directory` at it and fixes the header fields that follow:
the section count, SizeOfImage, SizeOfInitializedData and the checksum.
"""
import struct
import sys


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def pe_checksum(data, checksum_at):
    total = 0
    padded = data + (b"\0" if len(data) % 2 else b"")
    for i in range(0, len(padded), 2):
        if i == checksum_at or i == checksum_at + 2:
            continue
        total += padded[i] | (padded[i + 1] << 8)
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


class PeHeaders:
    def __init__(self, pe, who):
        self.pe_off = struct.unpack_from("<I", pe, 0x3C)[0]
        self.nsec = struct.unpack_from("<H", pe, self.pe_off + 6)[0]
        opt_size = struct.unpack_from("<H", pe, self.pe_off + 20)[0]
        self.opt = self.pe_off + 24
        if struct.unpack_from("<H", pe, self.opt)[0] != 0x20B:
            sys.exit("%s: not a PE32+ file" % who)
        self.section_align, self.file_align = struct.unpack_from("<II", pe, self.opt + 32)
        self.table = self.opt + opt_size

    def names(self, pe):
        return [bytes(pe[self.table + i * 40:self.table + i * 40 + 8]).rstrip(b"\0")
                for i in range(self.nsec)]


def append_section(pe, name, make, flags, directory, who):
    """Adds section `name` to the bytearray pe; answers its address."""
    h = PeHeaders(pe, who)
    if name in h.names(pe):
        sys.exit("%s: the image already has a %s section" % (who, name.decode()))
    size_of_headers = struct.unpack_from("<I", pe, h.opt + 60)[0]
    new_header = h.table + h.nsec * 40
    if new_header + 40 > size_of_headers:
        # Grow the header area by one file-alignment unit; sections start at their own
        # page, so only file offsets move.
        if size_of_headers + h.file_align > min(
                struct.unpack_from("<I", pe, h.table + i * 40 + 12)[0] for i in range(h.nsec)):
            sys.exit("%s: no room for another section header" % who)
        pe[size_of_headers:size_of_headers] = b"\0" * h.file_align
        for i in range(h.nsec):
            raw = struct.unpack_from("<I", pe, h.table + i * 40 + 20)[0]
            if raw:
                struct.pack_into("<I", pe, h.table + i * 40 + 20, raw + h.file_align)
        symbols = struct.unpack_from("<I", pe, h.pe_off + 12)[0]
        if symbols:
            struct.pack_into("<I", pe, h.pe_off + 12, symbols + h.file_align)
        size_of_headers += h.file_align
        struct.pack_into("<I", pe, h.opt + 60, size_of_headers)

    image_end = 0
    for i in range(h.nsec):
        vsize, va = struct.unpack_from("<II", pe, h.table + i * 40 + 8)
        image_end = max(image_end, va + vsize)
    va = align(image_end, h.section_align)
    data = make(va)
    raw_size = align(len(data), h.file_align)
    raw_at = align(len(pe), h.file_align)
    pe += b"\0" * (raw_at - len(pe))
    pe += data + b"\0" * (raw_size - len(data))

    struct.pack_into("<8sIIIIIIHHI", pe, new_header, name, len(data), va, raw_size, raw_at,
                     0, 0, 0, 0, flags)
    struct.pack_into("<H", pe, h.pe_off + 6, h.nsec + 1)
    struct.pack_into("<I", pe, h.opt + 56, align(va + len(data), h.section_align))  # SizeOfImage
    init_data = struct.unpack_from("<I", pe, h.opt + 8)[0]
    struct.pack_into("<I", pe, h.opt + 8, init_data + raw_size)
    if struct.unpack_from("<I", pe, h.opt + 108)[0] <= directory:
        sys.exit("%s: no data directory slot %d" % (who, directory))
    struct.pack_into("<II", pe, h.opt + 112 + directory * 8, va, len(data))
    struct.pack_into("<I", pe, h.opt + 64, pe_checksum(bytes(pe), h.opt + 64))
    return va
