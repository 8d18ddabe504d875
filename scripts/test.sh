#!/usr/bin/env bash
# Installs what is missing, builds both presets, runs every test under Wine on a private X
# server and checks the release against the exes tested. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
. scripts/env.sh
. scripts/xvfb.sh

for preset in mingw-x64 mingw-x86; do
  cmake --preset $preset >/dev/null
  cmake --build --preset $preset
done

# The release, built from a copy of the tree elsewhere, holds the very exes tested below.
status=0
bash scripts/check-release.sh >build/check-release.log 2>&1 </dev/null || status=$?
cat build/check-release.log

trap stop_xvfb EXIT
start_xvfb
# Wine's own processes may inherit our pipes: ctest's output goes through a file.
ctest --preset mingw-x64 >build/ctest.log 2>&1 </dev/null || status=$?
cat build/ctest.log
exit $status
