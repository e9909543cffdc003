#!/usr/bin/env bash
# Builds the Linux library and the 32-bit Windows DLL and runs every test:
# the Linux tests natively, the Windows tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
status=0

echo "== Linux build"
cmake -S . -B build/linux -G Ninja >/dev/null
cmake --build build/linux -j "$jobs"
echo "== Linux tests"
ctest --test-dir build/linux -j "$jobs" --output-on-failure || status=1

echo "== Windows build (mingw-w64 i686)"
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake >/dev/null
cmake --build build/windows -j "$jobs"
echo "== Windows tests (Wine)"
ctest --test-dir build/windows -j "$jobs" --output-on-failure || status=1

exit "$status"
