#!/usr/bin/env python3
"""Carries an HII package list in a firmware image as its resource section.

efi-pe-hii.py PE PACKAGE_LIST

The firmware's image loader looks in the resource directory of the PE image for a
resource whose type is the name "HII"; when it finds one it installs the HII package list
protocol on the loaded image's handle with the resource's data (the package list, which
must begin with its 20-byte header) as the interface. This adds a .rsrc section holding a
three-level directory (type "HII", name "EFI", language 0) over one data entry with the
list, placed 8-byte aligned.
"""
import os
import struct
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pe_sections import align, append_section  # noqa: E402

RSRC_FLAGS = 0x40000040  # initialized data, readable
DIR_RESOURCE = 2
NAME_IS_STRING = 0x80000000
DATA_IS_DIRECTORY = 0x80000000
DIRECTORY_SIZE = 16
ENTRY_SIZE = 8


def directory(named, ids):
    # Characteristics, TimeDateStamp, MajorVersion, MinorVersion, named and id entry counts.
    return struct.pack("<IIHHHH", 0, 0, 0, 0, named, ids)


def name_string(text):
    return struct.pack("<H", len(text)) + text.encode("utf-16-le")


def resource_section(package_list, va):
    # Layout: type directory and its entry, name directory and entry, language directory
    # and entry, the data entry, the two names, then the list.
    type_dir = 0
    name_dir = type_dir + DIRECTORY_SIZE + ENTRY_SIZE
    lang_dir = name_dir + DIRECTORY_SIZE + ENTRY_SIZE
    data_entry = lang_dir + DIRECTORY_SIZE + ENTRY_SIZE
    type_name = data_entry + 16
    entry_name = type_name + len(name_string("HII"))
    data_at = align(entry_name + len(name_string("EFI")), 8)

    out = bytearray()
    out += directory(1, 0) + struct.pack("<II", NAME_IS_STRING | type_name,
                                         DATA_IS_DIRECTORY | name_dir)
    out += directory(1, 0) + struct.pack("<II", NAME_IS_STRING | entry_name,
                                         DATA_IS_DIRECTORY | lang_dir)
    out += directory(0, 1) + struct.pack("<II", 0, data_entry)
    # OffsetToData is an address in the image, not an offset in the section.
    out += struct.pack("<IIII", va + data_at, len(package_list), 0, 0)
    out += name_string("HII") + name_string("EFI")
    out += b"\0" * (data_at - len(out))
    out += package_list
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: efi-pe-hii.py PE PACKAGE_LIST")
    pe_path, list_path = sys.argv[1], sys.argv[2]
    package_list = open(list_path, "rb").read()
    if len(package_list) < 20 or struct.unpack_from("<I", package_list, 16)[0] != len(package_list):
        sys.exit("efi-pe-hii: %s is no package list (its header's length is not its size)"
                 % list_path)
    pe = bytearray(open(pe_path, "rb").read())
    append_section(pe, b".rsrc", lambda va: resource_section(package_list, va), RSRC_FLAGS,
                   DIR_RESOURCE, "efi-pe-hii")
    open(pe_path, "wb").write(pe)


if __name__ == "__main__":
    main()
