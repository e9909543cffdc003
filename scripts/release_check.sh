#!/usr/bin/env bash
# Shows that a release is reproducible and that its packages are sound:
# builds it twice with scripts/release.sh, in two clones of the last commit
# at different paths and at different times, compares every file of the two
# dist/ folders, runs lintian over the Debian packages (any error fails),
# converts a generated file with the packaged setconvert, and tries the
# examples from what each package installs.
#
#   bash scripts/release_check.sh     (after a Linux build in build/linux)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
check=$root/build/release-check
rm -rf "$check"
mkdir -p "$check/one" "$check/second/at-a-longer-path"
first=$check/one/sfc
second=$check/second/at-a-longer-path/orvane
git clone -q "$root" "$first"
git clone -q "$root" "$second"

release() {
  if ! (cd "$1" && bash scripts/release.sh) >"$1.log" 2>&1; then
    tail -40 "$1.log"
    echo "release-check: scripts/release.sh failed in $1" >&2
    exit 1
  fi
}
release "$first"
sleep 2  # a second run at another time
release "$second"

status=0
for file in "$first"/dist/*; do
  name=$(basename "$file")
  if ! cmp -s "$file" "$second/dist/$name"; then
    echo "release-check: $name differs between the two builds" >&2
    status=1
  fi
done
[ "$(ls "$first/dist")" = "$(ls "$second/dist")" ] || { echo "release-check: other files" >&2; status=1; }

lintian --fail-on error --tag-display-limit 0 "$first"/dist/*.deb 2>&1 | grep -v 'root privileges' || true
if ! lintian --fail-on error "$first"/dist/*.deb >/dev/null 2>&1; then
  echo "release-check: lintian reports errors" >&2
  status=1
fi

# The packaged library and setconvert, unpacked, convert a file.
unpacked=$check/unpacked
for package in "$first"/dist/liborvanesettingsfileconverter1_*.deb "$first"/dist/orvane-setconvert_*.deb; do
  dpkg-deb -x "$package" "$unpacked"
done
"$root/build/linux/tools/sample/write_sample" "$check/tank.set"
if ! LD_LIBRARY_PATH=$unpacked/usr/lib/x86_64-linux-gnu "$unpacked/usr/bin/setconvert" \
  "$check/tank.set" "$check/converted/tank.set" | grep -q "Succesfully converted to v2.17"; then
  echo "release-check: the packaged setconvert does not convert" >&2
  status=1
fi

# What each package gives its users, tried from the package alone.
sample=$check/tank.set
converts() {  # the command given converts $sample: its output says so
  if ! "$@" 2>&1 | grep -q "Succesfully converted to v2.17"; then
    echo "release-check: does not convert: $*" >&2
    status=1
  fi
}
mcs -nologo -warnaserror -out:"$check/Convert.exe" "$root/examples/csharp/Convert.cs"

# The library package alone (the versioned .so.1, no .so link): the C# and
# Python examples bind to it by its name.
runtime=$check/runtime-only
dpkg-deb -x "$first"/dist/liborvanesettingsfileconverter1_*.deb "$runtime"
rt_lib=$runtime/usr/lib/x86_64-linux-gnu
[ ! -e "$rt_lib/libOrvaneSettingsFileConverter.so" ] || { echo "release-check: .so link in the library package" >&2; status=1; }
converts env LD_LIBRARY_PATH="$rt_lib" mono "$check/Convert.exe" "$sample" "$check/out-cs/tank.set"
converts env LD_LIBRARY_PATH="$rt_lib" python3 "$root/examples/python/convert.py" "$sample" "$check/out-py/tank.set"

# The -dev package: the documents and the examples, a .pc with plain paths,
# and the C example built against it as its first lines say.
devroot=$check/dev
dpkg-deb -x "$first"/dist/liborvanesettingsfileconverter1_*.deb "$devroot"
dpkg-deb -x "$first"/dist/liborvanesettingsfileconverter-dev_*.deb "$devroot"
devdoc=$devroot/usr/share/doc/liborvanesettingsfileconverter-dev
for file in api.md installing.md file-format.md examples/c/convert.c examples/csharp/Convert.cs \
  examples/python/convert.py; do
  [ -f "$devdoc/$file" ] || { echo "release-check: -dev lacks $file" >&2; status=1; }
done
pc=$devroot/usr/lib/x86_64-linux-gnu/pkgconfig/orvane-settings-file-converter.pc
# shellcheck disable=SC2046,SC2116
pc_flags=$(echo $(PKG_CONFIG_PATH=$(dirname "$pc") PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 \
  PKG_CONFIG_ALLOW_SYSTEM_LIBS=1 pkg-config --cflags --libs orvane-settings-file-converter))
if [ "$pc_flags" != "-I/usr/include -L/usr/lib/x86_64-linux-gnu -lOrvaneSettingsFileConverter" ]; then
  echo "release-check: the -dev .pc gives $pc_flags" >&2
  status=1
fi
cc "$devdoc/examples/c/convert.c" -I"$devroot/usr/include" -L"$devroot/usr/lib/x86_64-linux-gnu" \
  -lOrvaneSettingsFileConverter -o "$check/convert-c"
converts env LD_LIBRARY_PATH="$devroot/usr/lib/x86_64-linux-gnu" "$check/convert-c" "$sample" "$check/out-c/tank.set"

# The tarball without its debug files, which come apart; its Python example
# finds the tarball's library from its own place.
tarball=$check/tarball
mkdir -p "$tarball"
tar -xzf "$first"/dist/*-linux-x86_64.tar.gz -C "$tarball"
if find "$tarball" -name '*.debug' | grep -q .; then
  echo "release-check: debug files in the tarball" >&2
  status=1
fi
tar -tzf "$first"/dist/*-linux-x86_64-debug.tar.gz | grep -q 'lib/.debug/.*\.debug$' ||
  { echo "release-check: no debug tarball" >&2; status=1; }
converts python3 "$tarball"/*/share/doc/orvane-settings-file-converter/examples/python/convert.py \
  "$sample" "$check/out-tar/tank.set"

# The Windows zip: every text file CR LF, a README of its own, and the C
# example built in the unpacked folder with the MinGW line it shows, run under
# Wine beside the DLL.
zipped=$check/zip
mkdir -p "$zipped"
(cd "$zipped" && python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall()' "$(ls "$first"/dist/*-win32.zip)")
zipdir=$(ls -d "$zipped"/*/)
while IFS= read -r -d '' file; do
  if grep -q $'[^\r]$' "$file" || grep -q '^$' "$file"; then
    echo "release-check: $file has lines without CR LF" >&2
    status=1
  fi
done < <(find "$zipdir" -type f \( -name '*.txt' -o -name '*.md' -o -name '*.h' -o -name '*.def' \
  -o -name '*.cmake' -o -name '*.c' -o -name '*.cs' -o -name '*.py' -o -name NOTICE \) -print0)
[ -f "$zipdir/README.txt" ] && [ ! -e "$zipdir/README.md" ] || { echo "release-check: the zip's README" >&2; status=1; }
mingw_line=$(grep -o 'i686-w64-mingw32-gcc .*' "$zipdir/examples/c/convert.c" | head -1 | tr -d '\r')
if [ -x "$root/build/windows/wine-run.sh" ]; then
  (cd "$zipdir" && eval "$mingw_line") || { echo "release-check: $mingw_line fails" >&2; status=1; }
  cp "$sample" "$zipdir/tank.set"
  export WINEPREFIX=$root/build/windows/wineprefix
  converts env --chdir="$zipdir" "$root/build/windows/wine-run.sh" convert.exe tank.set converted/tank.set
  wineserver -k 2>/dev/null || true
  unset WINEPREFIX
else
  echo "release-check: no Windows build: the zip's C example not run" >&2
fi

# The sizes that doc/installing.md gives, in MB of 2^20 bytes to the
# figure it gives (one decimal, or none), are those of the release's files.
size_check() {
  local name=$1 file=$2 said
  said=$(grep -o "\`$name\` ([0-9.]* MB" "$root/doc/installing.md" | head -n 1 |
    sed 's/.*(\([0-9.]*\) MB$/\1/')
  if ! python3 - "$file" "$said" <<'PY'; then
import os, sys
size = os.path.getsize(sys.argv[1]) / 2**20
said = sys.argv[2]
decimals = len(said.split(".")[1]) if "." in said else 0
sys.exit(0 if said and "%.*f" % (decimals, size) == said else 1)
PY
    echo "release-check: doc/installing.md gives $name as ${said:-no} MB, the release's is" \
      "$(python3 -c 'import os, sys; print("%.2f" % (os.path.getsize(sys.argv[1]) / 2**20))' "$file") MB" >&2
    status=1
  fi
}
for file in "$first"/dist/*.zip "$first"/dist/*.tar.gz "$first"/dist/*.deb; do
  if grep -q "\`$(basename "$file")\` (" "$root/doc/installing.md"; then
    size_check "$(basename "$file")" "$file"
  fi
done
size_check OrvaneSettingsFileConverter.dll "$zipdir/OrvaneSettingsFileConverter.dll"
size_check setconvert.exe "$zipdir/setconvert.exe"
library=$(cd "$tarball"/*/ && ls lib/libOrvaneSettingsFileConverter.so.*.*.*)
size_check "$library" "$(ls "$tarball"/*/"$library")"
size_check bin/setconvert "$(ls "$tarball"/*/bin/setconvert)"

(cd "$first/dist" && ls -l -- * && cat SHA256SUMS)
[ "$status" -eq 0 ] && echo "release-check: the two builds are identical; lintian reports no error"
exit "$status"
