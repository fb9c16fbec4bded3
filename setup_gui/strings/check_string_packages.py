#!/usr/bin/env python3
"""Reads the built own-string package list field by field and judges it.

check_string_packages.py LIST.bin FILE.txt...

The list must be a package list header (GUID, UINT32 length equal to the file's size),
string packages (type 4) with a header of 46 bytes plus the ASCII language code and its NUL,
the string blocks at the header's string information offset, and an end package (0xDF) as
the last package. The blocks may only be UCS-2 strings (0x14), two-byte skips (0x21) and the
end block (0x00), with ids counting from 1. Every language's package must name exactly the
ids of en-US, each text in the language's file must be there unchanged, and every language
file must have its package.
"""
import struct
import sys

sys.dont_write_bytecode = True


def fail(message):
    sys.exit("check_string_packages: " + message)


def parse_blocks(data, at, end, language):
    strings, sid = {}, 1
    while True:
        if at >= end:
            fail("%s: the string blocks run past the package without an end block" % language)
        kind = data[at]
        if kind == 0x00:
            if at + 1 != end:
                fail("%s: %d bytes after the end block" % (language, end - at - 1))
            return strings
        if kind == 0x14:
            text_end = at + 1
            while True:
                if text_end + 2 > end:
                    fail("%s: string %d has no terminator" % (language, sid))
                if data[text_end:text_end + 2] == b"\0\0":
                    break
                text_end += 2
            strings[sid] = data[at + 1:text_end].decode("utf-16-le")
            sid += 1
            at = text_end + 2
        elif kind == 0x21:
            if at + 3 > end:
                fail("%s: skip block cut short" % language)
            count = struct.unpack_from("<H", data, at + 1)[0]
            if count == 0:
                fail("%s: a skip of no ids" % language)
            sid += count
            at += 3
        else:
            fail("%s: block type 0x%02x at 0x%x" % (language, kind, at))


def parse_list(data):
    if len(data) < 20:
        fail("shorter than a package list header")
    if struct.unpack_from("<I", data, 16)[0] != len(data):
        fail("the list header's length is not the file's size")
    packages, at, ended = {}, 20, False
    while at < len(data):
        if at + 4 > len(data):
            fail("package header cut off at 0x%x" % at)
        word = struct.unpack_from("<I", data, at)[0]
        length, kind = word & 0xFFFFFF, word >> 24
        if length < 4 or at + length > len(data):
            fail("package at 0x%x of length %d does not fit" % (at, length))
        if kind == 0xDF:
            if length != 4 or at + 4 != len(data):
                fail("the end package is not the list's last 4 bytes")
            ended = True
            break
        if kind != 0x04:
            fail("package type 0x%02x at 0x%x" % (kind, at))
        package = data[at:at + length]
        header_size, info_offset = struct.unpack_from("<II", package, 4)
        if package[12:44] != b"\0" * 32:
            fail("package at 0x%x: the language window is not empty" % at)
        name_id = struct.unpack_from("<H", package, 44)[0]
        nul = package.find(b"\0", 46)
        if nul < 0:
            fail("package at 0x%x: the language code has no NUL" % at)
        language = package[46:nul].decode("ascii")
        if header_size != nul + 1 or info_offset != header_size:
            fail("%s: header size %d, string information at %d, the code ends at %d"
                 % (language, header_size, info_offset, nul + 1))
        if language in packages:
            fail("%s: two packages" % language)
        strings = parse_blocks(package, info_offset, length, language)
        if name_id not in strings:
            fail("%s: the language name's id %d has no string" % (language, name_id))
        packages[language] = strings
        at += length
    if not ended:
        fail("no end package")
    return packages


def read_source(path):
    # The same reading as the generator's, kept apart on purpose: this one only needs the
    # ids and the texts to compare with.
    import ast
    strings = {}
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        sid, text = line.split(None, 1)
        strings[int(sid, 16)] = ast.literal_eval(text)
    return strings


def main():
    if len(sys.argv) < 3:
        fail("usage: check_string_packages.py LIST.bin FILE.txt...")
    packages = parse_list(open(sys.argv[1], "rb").read())
    if "en-US" not in packages:
        fail("no en-US package")
    english = set(packages["en-US"])
    for language, strings in packages.items():
        missing = sorted(english - set(strings))
        extra = sorted(set(strings) - english)
        if missing or extra:
            fail("%s: lacks ids %s, has ids en-US lacks %s" % (
                language, [hex(i) for i in missing], [hex(i) for i in extra]))
    for path in sys.argv[2:]:
        language = path.rsplit("/", 1)[-1][:-len(".txt")]
        if language not in packages:
            fail("%s: no package" % language)
        for sid, text in read_source(path).items():
            if packages[language].get(sid) != text:
                fail("%s: string 0x%x is %r, its file says %r"
                     % (language, sid, packages[language].get(sid), text))
    print("check_string_packages: %s, %d ids each" % (" ".join(packages), len(english)))


if __name__ == "__main__":
    main()
