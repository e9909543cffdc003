#!/usr/bin/env bash
# Builds the Linux library and the 32-bit Windows DLL and runs every test:
# the Linux tests natively, again in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang) where any report fails, the Windows
# tests under Wine, and beside those the fuzz targets of the sanitizer build
# for a minute (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
status=0
start=$SECONDS
# Each stage's heading says when it began, counted from the start.
stage() { printf '== %s (at %d s)\n' "$1" $((SECONDS - start)); }

# The tree follows its .clang-format, which also keeps <windows.h> before
# the Windows headers that need it.
stage "Formatting"
unformatted=$(git ls-files '*.c' '*.cpp' '*.h' | while read -r f; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"
done)
if [ -n "$unformatted" ]; then
  echo "these files differ from what clang-format makes of them (clang-format -i FILE):"
  echo "$unformatted"
  status=1
fi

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

stage "Windows build (mingw-w64 i686)"
bash scripts/xlsxwriter_source.sh >/dev/null
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake >/dev/null
cmake --build build/windows -j "$jobs"
# The Windows tests spend most of their time waiting on Wine, so twice as
# many run at once as there are processors, and the fuzz targets of the
# sanitizer build (60 s each) run beside them; their report follows.
stage "Windows tests (Wine), with the fuzz targets (60 s each) beside them"
bash scripts/fuzz.sh 60 >build/sanitize/fuzz.log 2>&1 &
fuzz_pid=$!
# One wineserver for the whole run: a server that quits the moment the last
# program ends refuses a program that starts while it goes ("recvmsg:
# Connection reset by peer"). The prefix is made first (its set-up waits for
# the server to end); then the server and Wine's own services start without
# the tests' output, which they would otherwise hold open until they end; the
# server is stopped when the tests are done.
export WINEPREFIX=$PWD/build/windows/wineprefix
build/windows/wine-run.sh cmd /c exit </dev/null >/dev/null 2>&1 || true
wineserver -w
setsid wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT
build/windows/wine-run.sh cmd /c exit </dev/null >/dev/null 2>&1 || true
wine_jobs=$((2 * jobs > 16 ? 16 : 2 * jobs))
ctest --test-dir build/windows -j "$wine_jobs" --output-on-failure || status=1
wineserver -k || true
trap - EXIT
unset WINEPREFIX
stage "Fuzz targets"
wait "$fuzz_pid" || status=1
cat build/sanitize/fuzz.log

stage "Release, built twice in two clones and compared"
bash scripts/release_check.sh || status=1

stage "done"
exit "$status"
