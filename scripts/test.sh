#!/usr/bin/env bash
# Builds the Linux library and the 32-bit Windows DLL and runs every test:
# the Linux tests natively, again in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang) where any report fails, the fuzz targets
# of that build for a minute (scripts/fuzz.sh), and the Windows tests under
# Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
status=0
start=$SECONDS
# Each stage's heading says when it began, counted from the start.
stage() { printf '== %s (at %d s)\n' "$1" $((SECONDS - start)); }

stage "Linux build"
cmake -S . -B build/linux -G Ninja >/dev/null
cmake --build build/linux -j "$jobs"
stage "Linux tests"
ctest --test-dir build/linux -j "$jobs" --output-on-failure || status=1

stage "Linux build with AddressSanitizer and UndefinedBehaviorSanitizer (clang)"
CC=clang CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DORVANE_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j "$jobs"
stage "Linux tests with the sanitizers"
# Any report ends the program with exit code 86, a code that no test expects.
sanitizer_exit=86
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:exitcode=$sanitizer_exit:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=$sanitizer_exit \
  ctest --test-dir build/sanitize -j "$jobs" --output-on-failure || status=1
stage "Fuzz targets (60 s each)"
bash scripts/fuzz.sh 60 || status=1

stage "Windows build (mingw-w64 i686)"
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake >/dev/null
cmake --build build/windows -j "$jobs"
stage "Windows tests (Wine)"
ctest --test-dir build/windows -j "$jobs" --output-on-failure || status=1

stage "done"
exit "$status"
