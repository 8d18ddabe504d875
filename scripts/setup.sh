#!/usr/bin/env bash
# Installs what is missing from Debian's packages and creates the private Wine prefix.
# Idempotent: a second run checks and returns quickly.
set -euo pipefail
. "$(dirname "$0")/env.sh"

need=()
have() { command -v "$1" >/dev/null 2>&1; }
have cmake || need+=(cmake)
have ninja || need+=(ninja-build)
have x86_64-w64-mingw32-g++-posix || need+=(g++-mingw-w64-x86-64-posix)
have i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686-posix)
have x86_64-w64-mingw32-objdump || need+=(binutils-mingw-w64-x86-64)
have wine || need+=(wine wine64)
have Xvfb || need+=(xvfb)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
# The native presets: gcc, and clang with libFuzzer and the sanitizers' runtimes (Debian 12's
# clang is 14); llvm-symbolizer puts file and line into the fuzzers' reports.
have g++ || need+=(g++)
have clang++ || need+=(clang)
clang_major=$( (clang -dumpversion 2>/dev/null || echo 14) | cut -d. -f1)
compgen -G "/usr/lib/llvm-$clang_major/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null ||
  need+=("libclang-rt-$clang_major-dev")
have llvm-symbolizer || need+=(llvm)
# pcktool's argument parser and JSON writer, header-only.
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
# pcktool's manual page is rendered by the tests, and its Debian package is made with dpkg-deb and
# dpkg-shlibdeps.
have man || need+=(man-db)
have groff || need+=(groff-base)
have col || need+=(bsdextrautils)
have dpkg-shlibdeps || need+=(dpkg-dev)
have osslsigncode || need+=(osslsigncode)
have openssl || need+=(openssl)
[ -f /etc/ssl/certs/ca-certificates.crt ] || need+=(ca-certificates)
# The winget manifests' test validates them against winget's JSON schemas.
python3 -c 'import jsonschema' 2>/dev/null || need+=(python3-jsonschema)
python3 -c 'import yaml' 2>/dev/null || need+=(python3-yaml)

if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  SUDO=; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "setup: creating the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wine wineboot --init >/dev/null 2>&1 || true
  wineserver -w
fi
[ -f "$WINEPREFIX/system.reg" ] || { echo "setup: the Wine prefix was not created" >&2; exit 1; }

# Every window opens inside a Wine virtual desktop: on a bare X server with no window
# manager, Wine stalls about 2 s on each window hide or destroy.
if ! grep -q '"Desktop"="Default"' "$WINEPREFIX/user.reg" 2>/dev/null; then
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  wineserver -w
fi
