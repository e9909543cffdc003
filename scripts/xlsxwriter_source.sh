#!/usr/bin/env bash
# Fetches Debian's source package of libxlsxwriter and unpacks it, with
# Debian's patches, into build/deps/libxlsxwriter, for the 32-bit Windows
# build of setconvert, which compiles it with mingw-w64 and links it in
# (with zlib from libz-mingw-w64-dev), so that setconvert.exe needs no DLL
# beside it. Nothing is done when it is there already.
#
# The source comes from the machine's own apt sources: each entry is copied
# as a source entry (deb-src) into a private list under build/deps/apt, which
# apt-get reads with its own package lists there, so that neither the
# machine's apt configuration nor its package lists change.
#
#   bash scripts/xlsxwriter_source.sh     prints the unpacked folder's path
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$PWD/build/deps
dest=$deps/libxlsxwriter
if [ -f "$dest/CMakeLists.txt" ]; then
  echo "$dest"
  exit 0
fi

apt=$deps/apt
rm -rf "$apt" "$dest" "$dest.new"
mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/download"
: >"$apt/none.list"
# One-line entries ("deb URI SUITE COMPONENTS") and deb822 ones ("Types: deb").
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" >>"$apt/parts/sources.list"
done
for sources in /etc/apt/sources.list.d/*.sources; do
  [ -f "$sources" ] || continue
  sed 's/^Types:.*$/Types: deb-src/' "$sources" >"$apt/parts/$(basename "$sources")"
  echo >>"$apt/parts/$(basename "$sources")"
done
[ -s "$apt/parts/sources.list" ] || rm -f "$apt/parts/sources.list"

options=(-o "Dir::Etc::SourceList=$apt/none.list" -o "Dir::Etc::SourceParts=$apt/parts"
         -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache::Archives=$apt/download"
         -o Debug::NoLocking=1 -o APT::Sandbox::User=root -q)
# A source that offers no source packages only warns; what counts is that
# apt-get finds libxlsxwriter below.
apt-get "${options[@]}" update >"$apt/update.log" 2>&1 || true
if ! (cd "$apt/download" && apt-get "${options[@]}" source --download-only libxlsxwriter) \
  >"$apt/source.log" 2>&1; then
  cat "$apt/update.log" "$apt/source.log" >&2
  echo "xlsxwriter_source: Debian's source package libxlsxwriter cannot be fetched" >&2
  exit 1
fi
dsc=$(ls "$apt"/download/libxlsxwriter_*.dsc | head -n 1)
dpkg-source -x "$dsc" "$dest.new" >"$apt/unpack.log" 2>&1 ||
  { cat "$apt/unpack.log" >&2; exit 1; }
mv "$dest.new" "$dest"
echo "$dest"
