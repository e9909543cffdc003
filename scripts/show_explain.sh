#!/usr/bin/env bash
# Writes the sample settings file as version 2.10 into build/sample (below the
# current folder) and explains its conversion with setconvert: what the
# README's section "What a conversion changes" shows, and what the test
# Docs.TheFrontPageShowsWhatTheSampleCommandPrints compares it with.
#
#   bash scripts/show_explain.sh WRITE_SAMPLE SETCONVERT
set -euo pipefail
write_sample=$1
setconvert_program=$2

mkdir -p build/sample
"$write_sample" --version 2.10 build/sample/tank-2.10.set
# The reset settings and the first step of six (the whole is written first:
# a pipe that head closes early would stop the program).
"$setconvert_program" --explain build/sample/tank-2.10.set >build/sample/explained.txt
echo "\$ setconvert --explain build/sample/tank-2.10.set | head -n 18"
head -n 18 build/sample/explained.txt
