#!/usr/bin/env bash
# Installs what is missing, builds every preset (native with clang and with gcc, mingw-w64
# x64 and x86) and runs every test: the native tests, the release checked against the exes
# tested, the Windows tests under Wine on a private X server (the x86 build's where the machine
# runs 32-bit code), each fuzz target for a minute (LNGPACK_FUZZ_SECONDS), and the proof that
# pcktool and LngPack.exe /MAKE build the same packs. Exits non-zero on any failure.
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

trap stop_xvfb EXIT
start_xvfb
# The release, built from a copy of the tree elsewhere, holds the very exes tested below; the
# installer's error paths are run on each shipped LngPack.exe.
bash scripts/check-release.sh >build/check-release.log 2>&1 </dev/null || status=1
cat build/check-release.log

# Wine's own processes may inherit our pipes: their output goes through files. The two builds
# share the prefix, the registry value and the mutex of the runs: one after the other.
ctest --preset mingw-x64 >build/ctest.log 2>&1 </dev/null || status=1
cat build/ctest.log
# The x86 build where this machine runs 32-bit programs under Wine; elsewhere what runs no
# program of it: its size and imports.
if wine_runs mingw-x86; then
  ctest --preset mingw-x86 -j4 >build/ctest-x86.log 2>&1 </dev/null || status=1
  cat build/ctest-x86.log
else
  echo "mingw-x86: this machine runs no 32-bit Windows programs under Wine; only the x86 exe's size and imports are checked"
  ctest --test-dir build/mingw-x86 --output-on-failure -R '^(shipped_size|imports|pcktool_imports)$' \
    >build/ctest-x86.log 2>&1 </dev/null || status=1
  tail -n 4 build/ctest-x86.log
fi

for target in walk lines check bundle record; do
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
