#!/usr/bin/env python3
"""Gives a firmware image the base relocations of its link.

efi-pe-relocs.py ELF PE

The image is linked as an ELF shared object at address 0; every absolute address in it
is an R_X86_64_RELATIVE relocation. objcopy makes the PE32+ file without them; this adds
them as a .reloc section of IMAGE_REL_BASED_DIR64 blocks, so that the firmware relocates
the image when it loads it, and again when SetVirtualAddressMap moves a runtime driver.
"""
import os
import struct
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pe_sections import PeHeaders, append_section, pe_checksum  # noqa: E402

R_X86_64_NONE = 0
R_X86_64_RELATIVE = 8
IMAGE_REL_BASED_ABSOLUTE = 0
IMAGE_REL_BASED_DIR64 = 10
RELOC_FLAGS = 0x42000040  # initialized data, discardable, readable
DIR_BASERELOC = 5
IMAGE_FILE_RELOCS_STRIPPED = 0x0001


def elf_relative_offsets(path):
    data = open(path, "rb").read()
    if data[:4] != b"\x7fELF" or data[4] != 2:
        sys.exit("efi-pe-relocs: %s is not a 64-bit ELF file" % path)
    shoff = struct.unpack_from("<Q", data, 0x28)[0]
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    headers = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize)
               for i in range(shnum)]
    names_off = headers[shstrndx][4]

    def name(h):
        end = data.index(b"\0", names_off + h[0])
        return data[names_off + h[0]:end].decode()

    offsets = []
    for h in headers:
        if h[1] != 4:  # SHT_RELA
            continue
        if name(h) != ".rela":
            sys.exit("efi-pe-relocs: relocations in %s, outside .rela" % name(h))
        for pos in range(h[4], h[4] + h[5], 24):
            r_offset, r_info, _ = struct.unpack_from("<QQq", data, pos)
            kind = r_info & 0xFFFFFFFF
            if kind == R_X86_64_NONE:
                continue
            if kind != R_X86_64_RELATIVE:
                sys.exit("efi-pe-relocs: relocation type %d at 0x%x" % (kind, r_offset))
            offsets.append(r_offset)
    return sorted(set(offsets))


def reloc_blocks(offsets):
    pages = {}
    for off in offsets:
        pages.setdefault(off & ~0xFFF, []).append(off & 0xFFF)
    out = bytearray()
    for page in sorted(pages):
        entries = [(IMAGE_REL_BASED_DIR64 << 12) | low for low in pages[page]]
        if len(entries) % 2:
            entries.append(IMAGE_REL_BASED_ABSOLUTE << 12)  # blocks end 4-byte aligned
        out += struct.pack("<II", page, 8 + 2 * len(entries))
        out += struct.pack("<%dH" % len(entries), *entries)
    return bytes(out)


def main():
    elf, pe_path = sys.argv[1], sys.argv[2]
    blocks = reloc_blocks(elf_relative_offsets(elf))
    if not blocks:
        # Nothing to relocate: one empty block keeps the directory present.
        blocks = struct.pack("<IIHH", 0, 12, 0, 0)
    pe = bytearray(open(pe_path, "rb").read())
    append_section(pe, b".reloc", lambda va: blocks, RELOC_FLAGS, DIR_BASERELOC, "efi-pe-relocs")
    # objcopy marks an image without a .reloc section as fixed at its base: it is not.
    h = PeHeaders(pe, "efi-pe-relocs")
    characteristics = struct.unpack_from("<H", pe, h.pe_off + 22)[0]
    struct.pack_into("<H", pe, h.pe_off + 22, characteristics & ~IMAGE_FILE_RELOCS_STRIPPED)
    struct.pack_into("<I", pe, h.opt + 64, pe_checksum(bytes(pe), h.opt + 64))
    open(pe_path, "wb").write(pe)


if __name__ == "__main__":
    main()
