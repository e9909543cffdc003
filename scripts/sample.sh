#!/usr/bin/env bash
# Builds the library and setconvert, writes a generated settings file of
# version 2.08 and converts it to 2.17 with setconvert, which calls the
# library's export as a host program does; inspects the file before and after.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build/linux -G Ninja >/dev/null
cmake --build build/linux -j "$(nproc)" --target write_sample setconvert >/dev/null
rm -rf build/sample
mkdir -p build/sample/converted
build/linux/tools/sample/write_sample build/sample/tank.set

setconvert() {
  echo "\$ setconvert $*"
  build/linux/tools/setconvert/setconvert "$@"
  echo
}
setconvert --inspect build/sample/tank.set
setconvert build/sample/tank.set build/sample/converted/tank.set
setconvert --inspect build/sample/converted/tank.set
echo "Log: build/sample/converted/convert_log.log ($(wc -l < build/sample/converted/convert_log.log) records)"
