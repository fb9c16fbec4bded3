#!/usr/bin/env bash
# Unpacks the Debian source packages of scripts/library-sources.txt into build/sources
# (apt-get source), once each. Enables source lists first when the machine has none: one
# "deb-src" entry for every Debian "deb" entry of its apt sources. A mirror that lacks a
# version's files gets the next published version; one that serves only a version's .dsc
# and upstream tarball gets that tarball unpacked (checked against the .dsc).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dest="${FW_SOURCES_DIR:-$root/build/sources}"
list="$root/scripts/library-sources.txt"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

wanted=()
while read -r name _; do
  case "$name" in ''|'#'*) continue;; esac
  [ -f "$dest/$name/.unpacked" ] || wanted+=("$name")
done < "$list"
[ ${#wanted[@]} -eq 0 ] && exit 0

# deb822 files: copy each stanza whose Types holds "deb" and whose URIs are Debian's.
debsrc_stanzas() {
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    case "$f" in */fw-deb-src.sources) continue;; esac
    awk 'BEGIN { RS = ""; FS = "\n" }
      { deb = 0; debian = 0; s = ""
        for (i = 1; i <= NF; i++) {
          l = $i
          if (l ~ /^[ \t]*#/) continue
          if (l ~ /^Types:/) { if (l ~ /[: ]deb( |$)/) deb = 1; l = "Types: deb-src" }
          if (l ~ /^URIs:/ && l ~ /debian/) debian = 1
          s = s l "\n"
        }
        if (deb && debian) printf "%s\n", s }' "$f"
  done
}
# One-line lists: "deb URI ..." lines of Debian's archive become "deb-src URI ...".
debsrc_lines() {
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    case "$f" in */fw-deb-src.list) continue;; esac
    sed -n 's/^[ \t]*deb\([ \t].*debian.*\)$/deb-src\1/p' "$f"
  done
}
have_debsrc() {
  grep -qsE '^[ \t]*deb-src[ \t]|^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/* 2>/dev/null
}
if ! have_debsrc; then
  stanzas="$(debsrc_stanzas)"
  lines="$(debsrc_lines)"
  [ -n "$stanzas" ] && printf '%s\n' "$stanzas" | $sudo tee /etc/apt/sources.list.d/fw-deb-src.sources >/dev/null
  [ -n "$lines" ] && printf '%s\n' "$lines" | $sudo tee /etc/apt/sources.list.d/fw-deb-src.list >/dev/null
  if [ -z "$stanzas$lines" ]; then
    echo "fetch-sources: no Debian entries in the apt sources to mirror as deb-src" >&2
    exit 1
  fi
  $sudo apt-get update -qq
fi

# Versions of a source package the Sources indexes publish, newest first.
published_versions() {
  apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V
}
# apt-get source of NAME[=VERSION] in an empty folder; the log keeps what apt said.
try_source() {
  local work="$1" spec="$2"
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$work" && apt-get source -qq "$spec" >/dev/null 2>"$work/.log")
}
# When the mirror serves a version's .dsc and upstream tarball but not its Debian part,
# apt has checked what it did fetch against the signed index: unpack the upstream tarball
# (no Debian patches) after checking it against the .dsc once more.
unpack_upstream() {
  local work="$1" dsc orig sum
  dsc="$(find "$work" -maxdepth 1 -name '*.dsc' | head -n 1)"
  [ -n "$dsc" ] || return 1
  orig="$(awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 }
              on && $3 ~ /\.orig\.tar\./ { print $3; exit }' "$dsc")"
  [ -n "$orig" ] && [ -f "$work/$orig" ] || return 1
  sum="$(awk -v f="$orig" '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 }
              on && $3 == f { print $1; exit }' "$dsc")"
  [ "$(sha256sum "$work/$orig" | cut -d' ' -f1)" = "$sum" ] || return 1
  mkdir -p "$work/.upstream"
  tar -xf "$work/$orig" -C "$work/.upstream" || return 1
  local top
  top="$(find "$work/.upstream" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
  [ -n "$top" ] || return 1
  mv "$top" "$work/upstream-tree"
  echo "fetch-sources: $(basename "$dsc"): the Debian part is not served, using $orig" >&2
}

mkdir -p "$dest"
for name in "${wanted[@]}"; do
  work="$dest/.fetch-$name"
  rm -rf "$dest/$name"
  echo "fetching source package: $name"
  # Package lists older than the source entries know no sources: refresh once and retry.
  if ! try_source "$work" "$name"; then
    $sudo apt-get update -qq
    ok=""
    # The newest version may live in a pool the mirror does not carry (security updates):
    # take the newest one it serves whole, else the newest whose upstream tarball it serves.
    for version in $(published_versions "$name"); do
      if try_source "$work" "$name=$version"; then ok=1; break; fi
    done
    if [ -z "$ok" ]; then
      for version in $(published_versions "$name"); do
        try_source "$work" "$name=$version" || true
        if unpack_upstream "$work"; then ok=1; break; fi
      done
    fi
    if [ -z "$ok" ]; then
      cat "$work/.log" >&2
      exit 1
    fi
  fi
  dir="$(find "$work" -mindepth 1 -maxdepth 1 -type d ! -name '.upstream' | head -n 1)"
  [ -n "$dir" ] || { echo "fetch-sources: $name unpacked nothing" >&2; exit 1; }
  mv "$dir" "$dest/$name"
  touch "$dest/$name/.unpacked"
  rm -rf "$work"
done
