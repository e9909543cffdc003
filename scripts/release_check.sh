#!/usr/bin/env bash
# Shows that a release is reproducible and that its packages are sound:
# builds it twice with scripts/release.sh, in two clones of the last commit
# at different paths and at different times, compares every file of the two
# dist/ folders, runs lintian over the Debian packages (any error fails),
# and converts a generated file with the packaged setconvert.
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

(cd "$first/dist" && ls -l -- * && cat SHA256SUMS)
[ "$status" -eq 0 ] && echo "release-check: the two builds are identical; lintian reports no error"
exit "$status"
