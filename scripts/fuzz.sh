#!/usr/bin/env bash
# Fuzzes one target for a while:
#   scripts/fuzz.sh walk|lines|check|bundle|record SECONDS
# Builds it (native preset, clang), copies its seed corpus (tests/fuzz/corpus/TARGET: hand-made
# inputs and the inputs of past findings) to build/fuzz/TARGET/corpus and runs libFuzzer on that
# copy for SECONDS. Exits non-zero on any finding: a crash, a sanitizer report, a broken
# invariant, a leak, an input that runs longer than 10 s. The input is kept in
# build/fuzz/TARGET/findings/; once fixed, copy it into the seed corpus as regression-NAME.
# FUZZ_KEEP=1 goes on from the corpus an earlier run grew instead of a fresh copy; FUZZ_WORK
# puts the corpus and findings under another folder than build/fuzz (for a second run at once).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS (targets: $(ls tests/fuzz/corpus | tr '\n' ' '))" >&2
  exit 2
fi
target=$1 seconds=$2
seeds=tests/fuzz/corpus/$target
[ -d "$seeds" ] || { echo "fuzz.sh: no target '$target'" >&2; exit 2; }

cmake --preset native >/dev/null
cmake --build --preset native --target "fuzz_$target"

work=${FUZZ_WORK:-build/fuzz}/$target
[ "${FUZZ_KEEP:-}" = 1 ] || rm -rf "$work/corpus"
rm -rf "$work/findings"
mkdir -p "$work/corpus" "$work/findings"
cp -n "$seeds"/* "$work/corpus/" 2>/dev/null || true
options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$work/findings/")
[ -f "tests/fuzz/$target.dict" ] && options+=(-dict="tests/fuzz/$target.dict")

status=0
"build/native/fuzz_$target" "${options[@]}" "$work/corpus" || status=$?
if [ -n "$(ls -A "$work/findings")" ]; then
  echo "fuzz.sh: $target found a fault; its input: $work/findings/$(ls "$work/findings")" >&2
  exit 1
elif [ $status -ne 0 ]; then
  echo "fuzz.sh: $target ended with status $status" >&2
  exit 1
fi
