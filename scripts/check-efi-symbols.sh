#!/usr/bin/env bash
# Checks that an image's link (the ELF object fw_efi_image keeps in build/efi/elf) defines
# every symbol named, i.e. that a code path was compiled in rather than stubbed out.
#   check-efi-symbols.sh ELF SYMBOL...
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 ELF SYMBOL..." >&2; exit 2; }
elf=$1
shift
defined="$(nm --defined-only "$elf" | awk '{ print $3 }')"
missing=0
for s in "$@"; do
  if ! grep -qx -- "$s" <<<"$defined"; then
    echo "check-efi-symbols: $(basename "$elf") lacks $s" >&2
    missing=1
  fi
done
[ $missing -eq 0 ] && echo "check-efi-symbols: $(basename "$elf"): $* present"
exit $missing
