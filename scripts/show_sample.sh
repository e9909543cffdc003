#!/usr/bin/env bash
# Writes a generated settings file of version 2.08 into build/sample (below
# the current folder) and converts it to 2.17 with setconvert, inspecting the
# file before and after: what the README's front page shows, and what the
# test Docs.TheFrontPageShowsWhatTheSampleCommandPrints compares it with.
#
#   bash scripts/show_sample.sh WRITE_SAMPLE SETCONVERT
set -euo pipefail
write_sample=$1
setconvert_program=$2

rm -rf build/sample
mkdir -p build/sample/converted
"$write_sample" build/sample/tank.set

setconvert() {
  echo "\$ setconvert $*"
  "$setconvert_program" "$@"
  echo
}
setconvert --inspect build/sample/tank.set
setconvert build/sample/tank.set build/sample/converted/tank.set
setconvert --inspect build/sample/converted/tank.set
echo "Log: build/sample/converted/convert_log.log ($(wc -l < build/sample/converted/convert_log.log) records)"
