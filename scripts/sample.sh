#!/usr/bin/env bash
# Builds the library and the sample program, writes a generated settings file
# of version 2.08 and converts it through the library's exported function.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build/linux -G Ninja >/dev/null
cmake --build build/linux -j "$(nproc)" --target convert_sample >/dev/null
mkdir -p build/sample
build/linux/tools/sample/convert_sample build/sample
