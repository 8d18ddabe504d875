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

SUDO=; [ "$(id -u)" -eq 0 ] || SUDO=sudo
if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# The 32-bit build's programs run under Wine where this machine runs 32-bit code: Debian's
# wine32 beside wine64, one prefix for both. Whether it does is found by trying, never guessed
# from the kernel: i386's own loader runs exactly where the kernel runs 32-bit programs, and
# only then is wine32 installed, since on a machine that runs none it makes wine itself fail.
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q ' installed$'; }
if ! installed wine32:i386; then
  if ! installed libc6:i386; then
    echo "setup: installing libc6:i386, to learn whether this machine runs 32-bit code"
    dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends libc6:i386 >/dev/null
  fi
  if /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
    echo "setup: this machine runs 32-bit code; installing wine32:i386"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends wine32:i386 >/dev/null
  fi
elif ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  echo "setup: wine32:i386 is installed, but this machine runs no 32-bit code: wine may fail to start" >&2
fi

# A prefix works only with the loaders it was made with (one made before wine32 came starts
# no program after it), so it records the kind it was made for and is made anew when that
# changes. One under build/ without the record is from before it was kept, made by this script
# as well; any other is left alone.
kind=wine64
[ -x /usr/lib/wine/wine ] && kind="wine64 wine32"
if [ -f "$WINEPREFIX/system.reg" ] && [ "$(cat "$WINEPREFIX/lngpack-kind" 2>/dev/null)" != "$kind" ]; then
  [ -f "$WINEPREFIX/lngpack-kind" ] || [[ $WINEPREFIX == "$ROOT/build/"* ]] || {
    echo "setup: $WINEPREFIX was not made by this script for $kind; name another (LNGPACK_PREFIX)" >&2
    exit 1
  }
  echo "setup: Wine is now $kind; making the Wine prefix $WINEPREFIX anew"
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "setup: creating the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wine wineboot --init >/dev/null 2>&1 || true
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] && echo "$kind" >"$WINEPREFIX/lngpack-kind"
fi
[ -f "$WINEPREFIX/system.reg" ] || { echo "setup: the Wine prefix was not created" >&2; exit 1; }

# Every window opens inside a Wine virtual desktop: on a bare X server with no window
# manager, Wine stalls about 2 s on each window hide or destroy.
if ! grep -q '"Desktop"="Default"' "$WINEPREFIX/user.reg" 2>/dev/null; then
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  wineserver -w
fi
