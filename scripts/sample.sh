#!/usr/bin/env bash
# Builds the library and the sample program, writes a generated settings file
# of version 2.08 and prints what the library reads from it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build/linux -G Ninja >/dev/null
cmake --build build/linux -j "$(nproc)" --target read_sample >/dev/null
mkdir -p build/sample
build/linux/tools/sample/read_sample build/sample
