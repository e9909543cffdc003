#!/usr/bin/env bash
# Builds the library and setconvert without their tests (installing only the
# packages that needs), installs them into build/local (setconvert in
# build/local/bin, its man page in build/local/share/man), writes a generated
# settings file of version 2.08 and converts it to 2.17 with setconvert, which
# converts with the library's own core linked into it (the call that the
# export makes); inspects the file before and after.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh sample

cmake -S . -B build/tool -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF \
  -DORVANE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/tool -j "$(nproc)" >/dev/null
cmake --install build/tool --prefix "$PWD/build/local" >/dev/null
bash scripts/show_sample.sh build/tool/tools/sample/write_sample build/local/bin/setconvert
