#!/usr/bin/env bash
# Builds the library and setconvert, writes a generated settings file of
# version 2.08 and converts it to 2.17 with setconvert, which converts with
# the library's own core linked into it (the call that the export makes);
# inspects the file before and after.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build/linux -G Ninja >/dev/null
cmake --build build/linux -j "$(nproc)" --target write_sample setconvert >/dev/null
bash scripts/show_sample.sh build/linux/tools/sample/write_sample \
  build/linux/tools/setconvert/setconvert
