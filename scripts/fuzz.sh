#!/usr/bin/env bash
# Runs the three fuzz targets of the sanitizer build (build/sanitize, made by
# scripts/test.sh) side by side, each for SECONDS (default 60), starting from
# the seeds that the build generates and from what earlier runs found
# (build/sanitize/fuzz/<target>/corpus). Fails when any target reports a
# finding: a crash, a broken check, a leak, undefined behaviour, a timeout or
# running out of memory; the input is kept in build/sanitize/fuzz/<target>/
# and the target's report is printed.
#
#   bash scripts/fuzz.sh             about a minute, as the tests run it
#   bash scripts/fuzz.sh 14400       four hours
#
# A kept input is replayed with: build/sanitize/tests/fuzz/<target> <file>
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${ORVANE_SANITIZE_BUILD:-build/sanitize}
fuzz=$build/tests/fuzz
targets=(settings_file_reader_fuzzer convert_call_fuzzer convert_rules_fuzzer)

for target in "${targets[@]}"; do
  if [ ! -x "$fuzz/$target" ]; then
    echo "fuzz: $fuzz/$target is not built (the sanitizer build needs clang with libFuzzer)" >&2
    exit 1
  fi
done

pids=()
for target in "${targets[@]}"; do
  work=$build/fuzz/$target
  mkdir -p "$work/corpus"
  rm -rf "$work/report.txt" "$work/files"
  # -close_fd_mask=2: the library's messages for refused files would flood
  # the report; libFuzzer and the sanitizers still print theirs.
  ORVANE_FUZZ_WORK_DIR=$work/files "$fuzz/$target" -max_total_time="$seconds" -max_len=8192 -timeout=30 -rss_limit_mb=2048 \
    -close_fd_mask=2 -print_final_stats=1 -dict="$fuzz/versions.dict" \
    -artifact_prefix="$work/" "$work/corpus" "$fuzz/seeds" >"$work/report.txt" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  report=$build/fuzz/$target/report.txt
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$report")
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$report" | tail -1)
    cov=$(sed -E 's/.* cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/\1 edges, \2 features, corpus \3/' <<<"$done_line")
    echo "fuzz: $target: $runs inputs in $seconds s, $cov"
  else
    status=1
    echo "fuzz: $target: FINDING; report $report:" >&2
    grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|INITED)' "$report" | tail -60 >&2
  fi
done
exit "$status"
