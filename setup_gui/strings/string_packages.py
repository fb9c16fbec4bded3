#!/usr/bin/env python3
"""Builds the setup program's own HII package list from its string files.

string_packages.py --list OUT.bin [--source OUT.cpp --symbol NAME] FILE.txt...

Each FILE.txt is one language (the file name without .txt is its RFC 4646 code, for
example de-DE.txt); every line "0xN "text"" is own string N (the program asks for it as
0xF8000 | N). The list holds one string package (type 4) per file in the order given, then
the end package:

  package list header  GUID (16 bytes), UINT32 length of the whole list
  string package       UINT32 length (24 bits) | type 4 << 24; UINT32 header size;
                       UINT32 offset of the string blocks; CHAR16 language window[16] (0);
                       UINT16 id of the language's name (1); the ASCII code and its NUL;
                       string blocks: 0x14 and a NUL-terminated UCS-2 text for the next id,
                       0x21 and a UINT16 count for ids left out, 0x00 at the end
  end package          length 4, type 0xDF

--source also writes the list as a C++ byte array named NAME (namespace setup_gui) with
NAMESize beside it (declared in strings/own_string_package.h), for builds that link
the list in place of carrying it as a resource.
The files are checked: ids 1..0x7FFF, each once, texts in UCS-2 without NUL, every language
with exactly the ids of the first file.
"""
import argparse
import os
import re
import struct
import sys

# The package list's GUID (the setup program's own strings).
LIST_GUID = bytes.fromhex("9573e6f015755746ba5fee09aeb16073")
PACKAGE_STRINGS = 0x04
PACKAGE_END = 0xDF
SIBT_END = 0x00
SIBT_STRING_UCS2 = 0x14
SIBT_SKIP2 = 0x21
STRING_HEADER_SIZE = 46  # up to the language code
LANGUAGE_NAME_ID = 1
MAX_ID = 0x7FFF
ESCAPES = {'"': '"', "\\": "\\", "n": "\n", "r": "\r", "t": "\t"}
LINE = re.compile(r'^(0x[0-9A-Fa-f]+)\s+"((?:[^"\\]|\\.)*)"\s*$')


class SourceError(Exception):
    pass


def unescape(text, where):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            if i + 1 >= len(text) or text[i + 1] not in ESCAPES:
                raise SourceError("%s: unknown escape in %r" % (where, text))
            out.append(ESCAPES[text[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read_strings(path):
    """{id: text} of one language file."""
    strings = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            where = "%s:%d" % (path, number)
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            m = LINE.match(line)
            if m is None:
                raise SourceError("%s: not a line 0xN \"text\"" % where)
            sid = int(m.group(1), 16)
            if not 1 <= sid <= MAX_ID:
                raise SourceError("%s: id 0x%X outside 1..0x%X" % (where, sid, MAX_ID))
            if sid in strings:
                raise SourceError("%s: id 0x%X given twice" % (where, sid))
            text = unescape(m.group(2), where)
            if any(ord(c) > 0xFFFF or 0xD800 <= ord(c) <= 0xDFFF or c == "\0" for c in text):
                raise SourceError("%s: a character of 0x%X is not one UCS-2 unit" % (where, sid))
            strings[sid] = text
    if LANGUAGE_NAME_ID not in strings:
        raise SourceError("%s: no language name (id 0x%X)" % (path, LANGUAGE_NAME_ID))
    return strings


def string_blocks(strings):
    out = bytearray()
    expected = 1
    for sid in sorted(strings):
        gap = sid - expected
        while gap > 0:
            step = min(gap, 0xFFFF)
            out += struct.pack("<BH", SIBT_SKIP2, step)
            gap -= step
        out.append(SIBT_STRING_UCS2)
        out += strings[sid].encode("utf-16-le") + b"\0\0"
        expected = sid + 1
    out.append(SIBT_END)
    return bytes(out)


def string_package(language, strings):
    code = language.encode("ascii") + b"\0"
    header_size = STRING_HEADER_SIZE + len(code)
    blocks = string_blocks(strings)
    length = header_size + len(blocks)
    if length > 0xFFFFFF:
        raise SourceError("%s: package of %d bytes does not fit 24 bits" % (language, length))
    header = struct.pack("<III", length | PACKAGE_STRINGS << 24, header_size, header_size)
    header += b"\0" * 32 + struct.pack("<H", LANGUAGE_NAME_ID) + code
    return header + blocks


def package_list(languages):
    body = b"".join(string_package(code, strings) for code, strings in languages)
    body += struct.pack("<I", 4 | PACKAGE_END << 24)
    return LIST_GUID + struct.pack("<I", 20 + len(body)) + body


def cpp_source(data, symbol):
    rows = []
    for i in range(0, len(data), 16):
        rows.append("    " + ", ".join("0x%02X" % b for b in data[i:i + 16]) + ",")
    return ("// Generated from setup_gui/strings/*.txt by string_packages.py: do not edit.\n"
            "#include \"strings/own_string_package.h\"\n\n"
            "namespace setup_gui {\n\n"
            "alignas(8) const UINT8 %s[] = {\n%s\n};\n"
            "const UINTN %sSize = sizeof(%s);\n\n"
            "}  // namespace setup_gui\n" % (symbol, "\n".join(rows), symbol, symbol))


def write_if_changed(path, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    try:
        with open(path, "rb" if mode == "wb" else "r") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path, mode) as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", required=True, help="the package list to write")
    parser.add_argument("--source", help="a C++ file holding the list as a byte array")
    parser.add_argument("--symbol", default="gOwnStringPackageList")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    try:
        languages = []
        for path in args.files:
            code = os.path.basename(path)[:-len(".txt")]
            if not re.fullmatch(r"[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*", code):
                raise SourceError("%s: the file name is no language code" % path)
            languages.append((code, read_strings(path)))
        first_code, first = languages[0]
        for code, strings in languages[1:]:
            missing = sorted(set(first) - set(strings))
            extra = sorted(set(strings) - set(first))
            if missing or extra:
                raise SourceError("%s: ids missing %s, ids %s has not %s" % (
                    code, " ".join("0x%X" % i for i in missing), first_code,
                    " ".join("0x%X" % i for i in extra)))
        data = package_list(languages)
    except SourceError as error:
        sys.exit("string_packages: %s" % error)
    write_if_changed(args.list, data)
    if args.source:
        write_if_changed(args.source, cpp_source(data, args.symbol))


if __name__ == "__main__":
    main()
