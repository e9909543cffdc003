#!/usr/bin/env bash
# Builds both targets in release form and writes what users download into
# dist/:
#   orvane-settings-file-converter-VERSION-win32.zip        the DLL, its import
#       libraries (Microsoft's .lib, MinGW's .dll.a), the .def, the header,
#       setconvert.exe, the CMake package, README.txt, NOTICE, the documents
#       for host developers, the examples, the man page as text; every text
#       file with CR LF line ends
#   orvane-settings-file-converter-VERSION-win32-debug.zip  their debug files
#   orvane-settings-file-converter-VERSION-linux-x86_64.tar.gz  the relocatable
#       install tree (bin/, lib/, include/, share/)
#   orvane-settings-file-converter-VERSION-linux-x86_64-debug.tar.gz  its debug
#       files, to unpack over it
#   liborvanesettingsfileconverter1_VERSION_amd64.deb        the shared library
#   liborvanesettingsfileconverter-dev_VERSION_amd64.deb     header, CMake
#       package, pkg-config file, the documents for host developers and the
#       examples
#   orvane-setconvert_VERSION_amd64.deb                      setconvert and its
#       man page
#   SHA256SUMS
# The files are reproducible: two runs from the same commit, in clones at
# other paths and at other times, write the same bytes (the time of every
# file is the commit's, build paths are mapped away, PE headers carry no time
# stamp, archive members are sorted with fixed owners and modes).
#
#   bash scripts/release.sh [DIST]     DIST defaults to dist/
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dist=$(realpath -m "${1:-dist}")

bash scripts/install-deps.sh

version=$(sed -n 's/^project(OrvaneSettingsFileConverter VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C.UTF-8
umask 022
jobs=$(nproc)
name=orvane-settings-file-converter-$version
work=$root/build/release
rm -rf "$work" "$dist"
mkdir -p "$work" "$dist"

# The build folder's path is mapped to "." in everything compiled, so that
# no clone's path reaches a binary or its debug information.
prefix_map="-ffile-prefix-map=$root=."
# The binaries are linked with their installed search path from the start:
# a build path that the install rewrites would stay in their string table.
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_BUILD_TESTS=OFF
        -DORVANE_BUILD_BENCHMARKS=OFF -DORVANE_BUILD_FUZZERS=OFF
        -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON
        "-DCMAKE_C_FLAGS=$prefix_map" "-DCMAKE_CXX_FLAGS=$prefix_map")

# Every file of a tree: the commit's time, owner-independent modes.
normalise() {
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -type f -exec chmod u+rw,go+r,go-w {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

echo "== Windows"
bash scripts/xlsxwriter_source.sh >/dev/null
cmake -S . -B "$work/windows" "${common[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--no-insert-timestamp" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-Wl,--no-insert-timestamp" >/dev/null
cmake --build "$work/windows" -j "$jobs"
cmake --install "$work/windows" --prefix "$work/stage/win32" >/dev/null
win=$work/stage/win32
# Its Windows text (register W): %TEMP%\setconvert, not setconvert-UID in TMPDIR.
GROFF_NO_SGR=1 groff -man -Tascii -P-cbu -rW1 tools/setconvert/setconvert.1 >"$win/setconvert.txt"
mkdir -p "$work/stage/win32-debug"
mv "$win/.debug" "$work/stage/win32-debug/.debug"
# Text files as Windows editors and tools take them: CR LF.
find "$win" -type f \( -name '*.txt' -o -name '*.md' -o -name '*.h' -o -name '*.def' \
  -o -name '*.cmake' -o -name '*.c' -o -name '*.cs' -o -name '*.py' -o -name NOTICE \) \
  -exec sed -i 's/\r*$/\r/' {} +
normalise "$win"
normalise "$work/stage/win32-debug"
python3 scripts/reproducible_zip.py "$dist/$name-win32.zip" "$win" "$name"
python3 scripts/reproducible_zip.py "$dist/$name-win32-debug.zip" "$work/stage/win32-debug" "$name"

echo "== Linux"
cmake -S . -B "$work/linux" "${common[@]}" >/dev/null
cmake --build "$work/linux" -j "$jobs"
cmake --install "$work/linux" --prefix "$work/stage/linux/$name" >/dev/null
# The debug files in a tarball of their own, as for Windows: most of the
# download otherwise, and of use only to those who debug.
mkdir -p "$work/stage/linux-debug/$name/bin" "$work/stage/linux-debug/$name/lib"
mv "$work/stage/linux/$name/bin/.debug" "$work/stage/linux-debug/$name/bin/.debug"
mv "$work/stage/linux/$name/lib/.debug" "$work/stage/linux-debug/$name/lib/.debug"
normalise "$work/stage/linux"
normalise "$work/stage/linux-debug"
reproducible_tar() {
  tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime \
    -C "$1" -cf - "$name" | gzip -9n >"$2"
}
reproducible_tar "$work/stage/linux" "$dist/$name-linux-x86_64.tar.gz"
reproducible_tar "$work/stage/linux-debug" "$dist/$name-linux-x86_64-debug.tar.gz"

echo "== Debian packages"
# Debian's own paths, no search path of its own in setconvert (the library
# lies where the loader looks), binaries without symbol tables.
cmake -S . -B "$work/debian" "${common[@]}" -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_LIBDIR=lib/x86_64-linux-gnu -DCMAKE_SKIP_RPATH=ON \
  -DCMAKE_INSTALL_DOCDIR=share/doc/orvane-settings-file-converter >/dev/null
cmake --build "$work/debian" -j "$jobs"
DESTDIR="$work/stage/debian" cmake --install "$work/debian" >/dev/null
bash scripts/debian_packages.sh "$work/stage/debian" "$work/deb" "$dist" "$version"

(cd "$dist" && sha256sum -- *.zip *.tar.gz *.deb >SHA256SUMS)
echo "== $dist"
(cd "$dist" && ls -l -- * && cat SHA256SUMS)
