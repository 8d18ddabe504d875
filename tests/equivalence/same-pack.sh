#!/usr/bin/env bash
# pcktool build, native, and LngPack.exe /MAKE, under Wine, write byte-identical packs from the
# same list and files: awkward lines included (blanks at either end, backslash, drive-colon and
# absolute paths, a 0-byte file, a file listed twice, a 205-byte file-name part, every kind of
# line break but LF CR, which makes an empty line, an empty list).
#   tests/equivalence/same-pack.sh [NATIVE_BUILD [MINGW_BUILD]]
# Needs both builds (default build/native and build/mingw-x64) and the private Wine prefix;
# starts its own X server unless DISPLAY is set. Where Windows and Linux read a path apart (a
# trailing blank, which Windows drops; z:NAME, which Windows reads on drive Z), both files exist
# with the same bytes, so the packs must still be equal.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
native=$(cd "${1:-$root/build/native}" && pwd)
mingw=$(cd "${2:-$root/build/mingw-x64}" && pwd)
. "$root/scripts/env.sh"
. "$root/scripts/xvfb.sh"
if [ -z "${DISPLAY:-}" ]; then
  trap stop_xvfb EXIT
  start_xvfb
fi
work=$root/build/equivalence
rm -rf "$work"
mkdir -p "$work"

bytes() { head -c "$2" /dev/urandom >"$1"; }
failed=0
# Builds the pack of folder $1 (which holds LNGPACK.LST) both ways and compares them.
compare() {
  local dir=$work/$1 status=0
  (cd "$dir" && "$native/pcktool" build -o pcktool.pck LNGPACK.LST) >"$dir.pcktool.txt" 2>&1 || status=$?
  wine "$mingw/test_blackbox.exe" --demo-make "$(winepath -w "$mingw/LngPack.exe")" "$(winepath -w "$dir")" \
    >"$dir.make.txt" 2>&1 </dev/null || status=$?
  if [ $status -ne 0 ] || ! cmp -s "$dir/pcktool.pck" "$dir/LNGPACK.PCK"; then
    echo "FAILED $1: the packs differ (or one was not built); see $dir.*.txt" >&2
    cat "$dir.pcktool.txt" "$dir.make.txt" >&2
    failed=1
  else
    echo "same bytes: $1 ($(stat -c %s "$dir/LNGPACK.PCK") bytes, $(grep -c packed "$dir.make.txt") members)"
  fi
}

# The component files, a chunk-sized binary, a 0-byte file and a file listed twice.
dir=$work/plain
mkdir -p "$dir"
printf '[English]\r\nInbox=Inbox\r\n[Fran\xe7ais]\r\nInbox=Bo\xeete de r\xe9ception\r\n' >"$dir/Larkpost.LNG"
bytes "$dir/sscege.tlx" 1000
bytes "$dir/sscege2.clx" 61441
: >"$dir/empty.dat"
printf 'Larkpost.LNG\r\nsscege.tlx\r\nsscege2.clx\r\nempty.dat\r\nsscege.tlx' >"$dir/LNGPACK.LST"
compare plain

# Paths as pack authors write them on Windows, and lines that keep their blanks.
dir=$work/awkward
# A long file-name part with a slash in it; 300 bytes would pass the 260 that Windows allows the
# whole path through the installer's file calls, so the 255-byte cut is pcktool's tests' to show.
long=$(printf 'd%.0s' $(seq 40))/$(printf 'f%.0s' $(seq 160)).tlx
mkdir -p "$dir/sub/deeper" "$dir/${long%/*}"
bytes "$dir/ lead.txt" 10
bytes "$dir/trail.txt" 20 && cp "$dir/trail.txt" "$dir/trail.txt  "
bytes "$dir/sub/inner.bin" 30
bytes "$dir/sub/deeper/x.clx" 40
bytes "$dir/colon.dat" 50 && cp "$dir/colon.dat" "$dir/z:colon.dat"
bytes "$dir/abs.dat" 60
bytes "$dir/fwd.txt" 70
bytes "$dir/$long" 80
{
  printf ' lead.txt\n'
  printf 'trail.txt  \r'
  printf 'sub\\inner.bin\r\n'
  printf 'sub\\deeper\\x.clx\n'
  printf 'z:colon.dat\r\n'
  printf '%s\r\n' "$dir/abs.dat"
  printf 'sub/../fwd.txt\r\n'
  printf '%s' "$long"
} >"$dir/LNGPACK.LST"
compare awkward

# An empty list: a pack of 0 bytes.
mkdir -p "$work/empty"
: >"$work/empty/LNGPACK.LST"
compare empty

exit $failed
