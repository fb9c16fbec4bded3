#!/bin/sh
# Checks that a firmware image carries an HII package list as its resource: llvm-readobj
# reads the image's resource directory, which must hold a resource of type "HII" whose data
# is exactly the package list file.
#   check-efi-hii.sh LLVM_READOBJ IMAGE.efi LIST.bin
set -eu
[ $# -eq 3 ] || { echo "usage: $0 LLVM_READOBJ IMAGE.efi LIST.bin" >&2; exit 2; }
"$1" --coff-resources "$2" | exec python3 -c '
import re, sys
dump, want = sys.stdin.read(), open(sys.argv[1], "rb").read()
if not re.search(r"^\s*Type: HII \[", dump, re.M):
    sys.exit("check-efi-hii: %s has no resource of type HII" % sys.argv[2])
part = dump[dump.index("Type: HII"):]
size = int(re.search(r"DataSize: (\d+)", part).group(1))
rows = re.findall(r"^\s*[0-9A-F]{4,}: ((?:[0-9A-F]{2,8} ?)+)\s*\|", part[part.index("Data ("):], re.M)
data = bytes.fromhex("".join(r.replace(" ", "") for r in rows))[:size]
if size != len(want) or data != want:
    sys.exit("check-efi-hii: the HII resource of %s (%d bytes) is not %s (%d bytes)"
             % (sys.argv[2], size, sys.argv[1], len(want)))
print("check-efi-hii: %s carries %s (%d bytes)" % (sys.argv[2], sys.argv[1], size))
' "$3" "$2"
