#!/usr/bin/env bash
# Installs what is missing, builds, and runs the installer on a demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset mingw-x64 >/dev/null
cmake --build --preset mingw-x64
echo "Built: $(pwd)/build/mingw-x64/LngPack.exe"
