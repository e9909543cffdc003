#!/usr/bin/env bash
# Installs, from Debian's packages, everything the Linux and the 32-bit Windows
# builds and their tests need; with the argument "sample" only what building
# the library and setconvert on Linux needs (scripts/sample.sh). Run as root on
# Debian 12. Does nothing when all of it is already there.
#
#   bash scripts/install-deps.sh [sample]
set -euo pipefail

# The library, setconvert and the sample program on Linux.
# (zlib1g-dev: libxlsxwriter's pkg-config file links zlib.)
sample_packages=(build-essential cmake ninja-build pkgconf libspdlog-dev libfmt-dev nlohmann-json3-dev libxlsxwriter-dev zlib1g-dev)
# Their tests, the benchmarks and the tests' own tools.
linux_packages=(build-essential cmake ninja-build libspdlog-dev libfmt-dev nlohmann-json3-dev googletest libbenchmark-dev pkgconf groff-base clang-format git python3 python3-openpyxl mono-mcs mono-runtime)
# The sanitizer build and the fuzz targets: clang with its sanitizer and
# libFuzzer runtimes.
sanitizer_packages=(clang libclang-rt-14-dev)
# The Windows build, its tests under Wine, and the import library for
# Microsoft's linker (llvm-dlltool) with the test that links a host with
# lld-link; the static zlib that libxlsxwriter is linked with, and dpkg-dev,
# whose dpkg-source unpacks libxlsxwriter's source (scripts/xlsxwriter_source.sh).
windows_packages=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 libz-mingw-w64-dev dpkg-dev wine wine32:i386 llvm-14 lld-14)
# scripts/release.sh and its check: the Debian packages' tools and lintian.
release_packages=(dpkg-dev lintian)

if [ "${1:-}" = sample ]; then
  wanted=("${sample_packages[@]}")
else
  wanted=("${sample_packages[@]}" "${linux_packages[@]}" "${sanitizer_packages[@]}"
          "${windows_packages[@]}" "${release_packages[@]}")
fi
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' &&
    [[ " ${missing[*]} " != *" $p "* ]]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages ${missing[*]}; run this script as root" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if [ "${1:-}" != sample ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
