#!/usr/bin/env bash
# pcktool build, native, and LngPack.exe /MAKE, under Wine, write byte-identical packs from the
# same list and files: awkward lines included (blanks at either end, backslash, drive-colon and
# absolute paths, a 0-byte file, a file listed twice, a 205-byte file-name part, every kind of
# line break but LF CR, which makes an empty line). Where they differ by design, the difference
# is checked: a forward slash ends a folder for pcktool and not for /MAKE, so pcktool's pack of
# a list with slashes is /MAKE's pack of the same list written with backslashes; and an empty
# list, a pack that would offer nothing, is an error for pcktool where /MAKE writes 0 bytes.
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
# Builds the pack of folder $1 both ways and compares them: /MAKE reads LNGPACK.LST, pcktool the
# list $2 (default the same).
compare() {
  local dir=$work/$1 list=${2:-LNGPACK.LST} status=0
  (cd "$dir" && "$native/pcktool" build -o pcktool.pck "$list") >"$dir.pcktool.txt" 2>&1 || status=$?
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
# A long file-name part; 300 bytes would pass the 260 that Windows allows the whole path
# through the installer's file calls, so the 255-byte cut is pcktool's tests' to show.
long=$(printf 'f%.0s' $(seq 201)).tlx
mkdir -p "$dir/sub/deeper"
bytes "$dir/ lead.txt" 10
bytes "$dir/trail.txt" 20 && cp "$dir/trail.txt" "$dir/trail.txt  "
bytes "$dir/sub/inner.bin" 30
bytes "$dir/sub/deeper/x.clx" 40
bytes "$dir/colon.dat" 50 && cp "$dir/colon.dat" "$dir/z:colon.dat"
bytes "$dir/$long" 80
bytes "$dir/sub/sscege.tlx" 90
{
  printf ' lead.txt\n'
  printf 'trail.txt  \r'
  printf 'sub\\inner.bin\r\n'
  printf 'sub\\deeper\\x.clx\n'
  printf 'z:colon.dat\r\n'
  printf 'sub\\sscege.tlx\r\n'
  printf '%s' "$long"
} >"$dir/LNGPACK.LST"
compare awkward

# Forward slashes, an absolute path among them: pcktool reads them as /MAKE reads backslashes.
dir=$work/slashes
long=$(printf 'd%.0s' $(seq 40))/$(printf 'f%.0s' $(seq 160)).tlx
mkdir -p "$dir/dict/br" "$dir/${long%/*}" "$dir/sub"
bytes "$dir/dict/br/sscebr.tlx" 100
bytes "$dir/dict/br/sscebr12.clx" 110
bytes "$dir/fwd.txt" 70
bytes "$dir/$long" 80
bytes "$dir/abs.dat" 60
printf 'dict/br/sscebr.tlx\r\ndict\\br/sscebr12.clx\r\nsub/../fwd.txt\r\n%s\r\n%s' "$long" "$dir/abs.dat" \
  >"$dir/pcktool.lst"
tr / '\\' <"$dir/pcktool.lst" >"$dir/LNGPACK.LST"
compare slashes pcktool.lst

# An empty list: /MAKE writes a pack of 0 bytes; pcktool refuses a pack that offers nothing.
dir=$work/empty
mkdir -p "$dir"
: >"$dir/LNGPACK.LST"
status=0
(cd "$dir" && "$native/pcktool" build -o pcktool.pck LNGPACK.LST) >"$dir.pcktool.txt" 2>&1 || status=$?
wine "$mingw/test_blackbox.exe" --demo-make "$(winepath -w "$mingw/LngPack.exe")" "$(winepath -w "$dir")" \
  >"$dir.make.txt" 2>&1 </dev/null || status=$((status + 10))
if [ $status -ne 1 ] || [ -e "$dir/pcktool.pck" ] || [ -s "$dir/LNGPACK.PCK" ] || [ ! -e "$dir/LNGPACK.PCK" ]; then
  echo "FAILED empty: pcktool should refuse (status 1, no pack) and /MAKE write 0 bytes; see $dir.*.txt" >&2
  failed=1
else
  echo "as designed: empty (pcktool refuses, /MAKE writes 0 bytes)"
fi

exit $failed
