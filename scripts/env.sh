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
# Whether Wine runs the test program EXE here, found by running it: the 32-bit build's run only
# where the machine runs 32-bit code and wine32 is installed (scripts/setup.sh).
runs_under_wine() { wine "$1" --gtest_list_tests >/dev/null 2>&1 </dev/null; }
