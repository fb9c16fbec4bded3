#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev valgrind
  liblodepng-dev libqrcodegen-dev libfreetype-dev zlib1g-dev libminizip-dev libssl-dev
  libsdl2-dev
  gnu-efi ovmf qemu-system-x86 mtools binutils python3 dpkg-dev
  acpica-tools
  llvm-14
  openssl efitools
  libpng-dev libjpeg-dev fonts-dejavu-core
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# Library sources the efi build compiles (Debian source packages, into build/).
"$(dirname "$0")/fetch-sources.sh"
