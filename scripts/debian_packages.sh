#!/usr/bin/env bash
# Makes the Debian packages of a release from an install tree in Debian's
# paths (DESTDIR of an install with prefix /usr), as scripts/release.sh does:
#   liborvanesettingsfileconverter1      the shared library (shlibs, symbols,
#                                        the loader's cache trigger)
#   liborvanesettingsfileconverter-dev   the header, the .so link, the CMake
#                                        package and the pkg-config file
#   orvane-setconvert                    setconvert and its man page
# Reproducible: every file's time is SOURCE_DATE_EPOCH, owners root, gzip
# without names or times.
#
#   debian_packages.sh STAGE WORK DIST VERSION
set -euo pipefail
stage=$1
work=$2
dist=$3
version=$4
: "${SOURCE_DATE_EPOCH:?}"
root=$(cd "$(dirname "$0")/.." && pwd)
arch=amd64
multiarch=lib/x86_64-linux-gnu
lib=liborvanesettingsfileconverter1
dev=liborvanesettingsfileconverter-dev
tool=orvane-setconvert
soname=libOrvaneSettingsFileConverter.so.1
maintainer="Orvane settings file converter developers <sfc-developers@orvane.invalid>"
date_text=$(date -u -R -d "@$SOURCE_DATE_EPOCH")
rm -rf "$work"
mkdir -p "$work"

# The documentation every package carries: copyright (the notices of the
# code compiled in) and the changelog of this native package.
add_doc() {
  local package=$1 tree=$2
  local doc=$tree/usr/share/doc/$package
  mkdir -p "$doc"
  {
    echo "Orvane settings file converter $version"
    echo
    cat "$root/NOTICE"
    echo
    echo "On Debian systems, the complete text of the GNU General Public License"
    echo "version 3, under which the GCC runtime compiled into the binaries is, can be"
    echo "found in /usr/share/common-licenses/GPL-3."
  } >"$doc/copyright"
  printf '%s (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
    "$package" "$version" "$version" "$maintainer" "$date_text" | gzip -9n >"$doc/changelog.gz"
}

# Sizes in KiB as dpkg counts them, whatever the file system's blocks.
installed_size() {
  find "$1" -path "$1/DEBIAN" -prune -o -type f -printf '%s\n' -o -type l -printf '1\n' |
    awk '{ total += int(($1 + 1023) / 1024) } END { print total + 0 }'
}

# What the loader of Debian needs for a binary: dpkg-shlibdeps in a scratch
# source tree that knows this library's shlibs.
depends_of() {
  local binary=$1 scratch=$work/shlibdeps
  mkdir -p "$scratch/debian"
  printf 'Source: orvane-settings-file-converter\n\nPackage: %s\nArchitecture: any\n' "$lib" \
    >"$scratch/debian/control"
  echo "libOrvaneSettingsFileConverter 1 $lib (>= $version)" >"$scratch/debian/shlibs.local"
  (cd "$scratch" && dpkg-shlibdeps -O -l"$stage/usr/$multiarch" -e"$binary" 2>/dev/null) |
    sed -n 's/^shlibs:Depends=//p'
}

build_package() {
  local package=$1 tree=$2 section=$3 depends=$4 description=$5 extra=${6:-}
  add_doc "$package" "$tree"
  mkdir -p "$tree/DEBIAN"
  (cd "$tree" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) \
    >"$tree/DEBIAN/md5sums"
  {
    echo "Package: $package"
    echo "Source: orvane-settings-file-converter"
    echo "Version: $version"
    echo "Architecture: $arch"
    [ -n "$extra" ] && echo "$extra"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $(installed_size "$tree")"
    echo "Depends: $depends"
    echo "Section: $section"
    echo "Priority: optional"
    echo "Description: $description"
  } >"$tree/DEBIAN/control"
  find "$tree" -type d -exec chmod 0755 {} +
  find "$tree" -type f -exec chmod go-w,a+r {} +
  chmod 0644 "$tree"/DEBIAN/*
  find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  dpkg-deb --root-owner-group -Zgzip -z9 --build "$tree" \
    "$dist/${package}_${version}_${arch}.deb" >/dev/null
}

long_description=" Converts device settings files (.set) of older device software versions to
 the newest version of their device line, byte for byte, refusing files
 that are damaged or of an unknown version."

# The library, stripped of its symbol table (the dynamic one stays).
t=$work/$lib
mkdir -p "$t/usr/$multiarch"
cp -a "$stage/usr/$multiarch/libOrvaneSettingsFileConverter.so.$version" \
  "$stage/usr/$multiarch/$soname" "$t/usr/$multiarch/"
strip --strip-unneeded --remove-section=.comment --remove-section=.note \
  "$t/usr/$multiarch/libOrvaneSettingsFileConverter.so.$version"
mkdir -p "$t/DEBIAN"
echo "libOrvaneSettingsFileConverter 1 $lib (>= $version)" >"$t/DEBIAN/shlibs"
printf '%s %s #MINVER#\n OrvaneSettingsFileConverter_convert@Base %s\n' \
  "$soname" "$lib" "$version" >"$t/DEBIAN/symbols"
echo "activate-noawait ldconfig" >"$t/DEBIAN/triggers"
build_package "$lib" "$t" libs "$(depends_of "$t/usr/$multiarch/$soname")" \
  "settings file converter of Orvane devices - shared library
$long_description
 .
 This package holds the shared library." "Multi-Arch: same"

# The files to build against it.
t=$work/$dev
mkdir -p "$t/usr/$multiarch" "$t/usr/include"
cp -a "$stage/usr/include/OrvaneSettingsFileConverter.h" "$t/usr/include/"
cp -a "$stage/usr/$multiarch/libOrvaneSettingsFileConverter.so" "$stage/usr/$multiarch/cmake" \
  "$stage/usr/$multiarch/pkgconfig" "$t/usr/$multiarch/"
# Calling the library, installing it, the file format and the examples of
# hosts, for those who build against it.
mkdir -p "$t/usr/share/doc/$dev"
docs=$stage/usr/share/doc/orvane-settings-file-converter
cp -a "$docs/api.md" "$docs/installing.md" "$docs/file-format.md" "$docs/examples" \
  "$t/usr/share/doc/$dev/"
build_package "$dev" "$t" libdevel "$lib (= $version)" \
  "settings file converter of Orvane devices - development files
$long_description
 .
 This package holds the header, the CMake package, the pkg-config file,
 the documentation for host developers and examples of hosts in C, C#
 and Python." \
  "Multi-Arch: same"

# The tool.
t=$work/$tool
mkdir -p "$t/usr/bin" "$t/usr/share/man/man1"
cp -a "$stage/usr/bin/setconvert" "$t/usr/bin/"
strip --remove-section=.comment --remove-section=.note "$t/usr/bin/setconvert"
gzip -9n <"$stage/usr/share/man/man1/setconvert.1" >"$t/usr/share/man/man1/setconvert.1.gz"
# setconvert loads libxlsxwriter.so.4 when it writes a workbook, which
# dpkg-shlibdeps cannot see.
build_package "$tool" "$t" utils "$(depends_of "$t/usr/bin/setconvert"), libxlsxwriter4" \
  "settings file converter of Orvane devices - command-line tool
$long_description
 .
 This package holds setconvert, which converts, checks and inspects
 settings files and folders of them for service engineers."
