#!/usr/bin/env bash
# Installs what is missing, builds every preset (native with clang and with gcc, mingw-w64
# x64 and x86) and runs every test: the native tests, the release checked against the exes
# tested, the Windows tests under Wine on a private X server, each fuzz target for a minute
# (LNGPACK_FUZZ_SECONDS), and the proof that pcktool and LngPack.exe /MAKE build the same
# packs. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
. scripts/env.sh
. scripts/xvfb.sh

for preset in native native-gcc mingw-x64 mingw-x86; do
  cmake --preset $preset >/dev/null
  cmake --build --preset $preset
done

status=0
for preset in native native-gcc; do
  ctest --preset $preset || status=1
done
# Of the x86 build only what runs without a 32-bit system: its size.
ctest --test-dir build/mingw-x86 --output-on-failure -R '^shipped_size$' || status=1

# The release, built from a copy of the tree elsewhere, holds the very exes tested below.
bash scripts/check-release.sh >build/check-release.log 2>&1 </dev/null || status=1
cat build/check-release.log

trap stop_xvfb EXIT
start_xvfb
# Wine's own processes may inherit our pipes: their output goes through files.
ctest --preset mingw-x64 >build/ctest.log 2>&1 </dev/null || status=1
cat build/ctest.log

for target in walk lines check bundle; do
  log=build/fuzz-$target.log
  if bash scripts/fuzz.sh $target "${LNGPACK_FUZZ_SECONDS:-60}" >"$log" 2>&1; then
    echo "fuzz $target: $(grep -m1 'DONE ' "$log")"
  else
    tail -n 40 "$log"
    echo "fuzz $target: FAILED, see $log and ${FUZZ_WORK:-build/fuzz}/$target/findings"
    status=1
  fi
done

bash tests/equivalence/same-pack.sh >build/equivalence.log 2>&1 </dev/null || status=1
grep -v '^pcktool: warning' build/equivalence.log
exit $status
