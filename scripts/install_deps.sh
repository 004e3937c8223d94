#!/usr/bin/env bash
# Installs, from Debian's packages, what building and testing the suite needs,
# and only what is missing. Works as root, or as a user through sudo.
set -euo pipefail

# libacl keeps a replaced output's access control list; acl's getfacl and
# setfacl let the tests set one up.
# clang with its sanitizer and libFuzzer runtimes (libclang-rt-14-dev) and
# llvm's symbolizer build and run the fuzz targets.
packages=(cmake make g++ pkg-config libgtest-dev libbenchmark-dev libfftw3-dev
          libwxgtk3.2-dev libpng-dev zlib1g-dev xvfb xauth
          libacl1-dev acl
          clang libclang-rt-14-dev llvm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
