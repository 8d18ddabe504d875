# Sourced by the other scripts: one private Wine prefix under build/, never the user's own.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# LNGPACK_PREFIX lets two builds side by side keep separate prefixes (and Wine servers).
export WINEPREFIX="${LNGPACK_PREFIX:-$ROOT/build/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
export WINEARCH=win64
