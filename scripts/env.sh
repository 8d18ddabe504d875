# Sourced by the other scripts: one private Wine prefix under build/, never the user's own.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# LNGPACK_PREFIX lets two builds side by side keep separate prefixes (and Wine servers).
export WINEPREFIX="${LNGPACK_PREFIX:-$ROOT/build/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
export WINEARCH=win64
# Wine takes the system code page from the Unix locale: C.UTF-8 gives 1252, the code page that
# the tests of folders named in other scripts expect, and hands Wine UTF-8 arguments and names.
export LC_ALL=C.UTF-8
# Whether Wine runs the programs of the preset PRESET here: the 32-bit build's only where the
# machine runs 32-bit code and wine32 is installed (scripts/setup.sh). Found by running a 32-bit
# program of Wine's own, never one of the build: a test program of it that fails to start must
# fail its tests, not pass for a machine that runs none.
wine_runs() {
  case $1 in
    mingw-x86) wine 'C:\windows\syswow64\hostname.exe' >/dev/null 2>&1 </dev/null ;;
    *) true ;;
  esac
}
