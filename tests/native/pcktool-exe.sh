#!/usr/bin/env bash
# pcktool.exe under Wine: builds a pack from a Windows list (backslashes, CR LF), builds it again
# over the first, lists, checks and extracts it; a damaged pack gives status 1, a missing one 2;
# a list of standard input killed part-way leaves no file behind.
set -euo pipefail
exe=$1
. "$(dirname "$0")/../../scripts/env.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# Wine's processes may hold pipes open: output goes through files.
run() {
  status=0
  wine "$exe" "$@" >out.txt 2>err.txt </dev/null || status=$?
}
fail() {
  echo "pcktool.exe $*" >&2
  cat out.txt err.txt >&2
  exit 1
}

mkdir src
printf 'interface' >src/Larkpost.LNG
printf 'tlx' >src/sscege.tlx
printf 'clx' >src/sscege2.clx
printf 'src\\Larkpost.LNG\r\nsrc\\sscege.tlx\r\n%s\\src\\sscege2.clx\r\n' "$(winepath -w "$dir")" >LNGPACK.LST

for pass in 1 2; do
  run build LNGPACK.LST
  [ $status -eq 0 ] && [ ! -s err.txt ] || fail "build (pass $pass): status $status"
done
[ "$(stat -c %s LNGPACK.PCK)" -eq $((3 * 284 + 15)) ] || fail "build wrote $(stat -c %s LNGPACK.PCK) bytes"
[ -z "$(ls -A | grep -v -e '^LNGPACK' -e '^src$' -e '^out.txt$' -e '^err.txt$')" ] || fail "build left $(ls -A)"

run list --json LNGPACK.PCK
[ $status -eq 0 ] || fail "list: status $status"
tr -d ' \r\n' <out.txt | grep -q '"name":"sscege2.clx","header":580,"offset":864,"size":3,"hidden":false' ||
  fail "list: no sscege2.clx at 864"
tr -d ' \r\n' <out.txt | grep -q '"end":{"reason":"end-of-file","at":867}' || fail "list: wrong end"

run check LNGPACK.PCK
[ $status -eq 0 ] && [ ! -s out.txt ] || fail "check: status $status"

run extract -C out LNGPACK.PCK
[ $status -eq 0 ] || fail "extract: status $status"
for f in Larkpost.LNG sscege.tlx sscege2.clx; do cmp -s "src/$f" "out/$f" || fail "extract: $f differs"; done

printf 'x' >>LNGPACK.PCK
run check LNGPACK.PCK
[ $status -eq 1 ] && grep -q '^trailing-bytes 867 ' out.txt || fail "check of a damaged pack: status $status"

run list missing.pck
[ $status -eq 2 ] && grep -q "^pcktool: cannot read 'missing.pck': " err.txt || fail "list of a missing pack: status $status"
# Folders named in letters that code page 1252 lacks, on the command line and in -C; a list line
# and a member name in the code page (0xE9 is é there).
cyr=$(printf '\xd0\x97\xd0\xb0\xd0\xb3\xd1\x80\xd1\x83\xd0\xb7\xd0\xba\xd0\xb8') # Загрузки
pol=$(printf '\xc5\x81ukasz')
mkdir -p "$cyr/src"
printf 'lng' >"$cyr/src/Larkpost.LNG"
printf 'caf' >"$cyr/src/caf$(printf '\xc3\xa9').tlx"
printf 'src\\Larkpost.LNG\r\nsrc\\caf\xe9.tlx\r\n' >"$cyr/LNGPACK.LST"
run -C "$cyr" build -o "$pol.pck" LNGPACK.LST
[ $status -eq 0 ] || fail "build in $cyr: status $status"
run extract -C "$cyr/$pol" "$cyr/$pol.pck" "caf$(printf '\xc3\xa9').tlx"
[ $status -eq 0 ] || fail "extract into $cyr/$pol: status $status"
cmp -s "$cyr/src/caf$(printf '\xc3\xa9').tlx" "$cyr/$pol/caf$(printf '\xc3\xa9').tlx" || fail "extract: the file differs"
# A letter that code page 1252 lacks matches no member, not its look-alike (ł is no l).
printf 'l' >"$cyr/src/l.tlx"
printf 'src\\Larkpost.LNG\r\nsrc\\l.tlx\r\n' >"$cyr/l.lst"
run -C "$cyr" build -o l.pck l.lst
[ $status -eq 0 ] || fail "build of l.pck: status $status"
run extract -C "$cyr/l" "$cyr/l.pck" "$(printf '\xc5\x82').tlx"
[ $status -eq 1 ] && [ ! -e "$cyr/l/l.tlx" ] || fail "extract of a name outside the code page: status $status"
run list "$cyr/$pol.missing"
[ $status -eq 2 ] && grep -qF "pcktool: cannot read '$cyr/$pol.missing': " err.txt ||
  fail "list of a missing pack in $cyr: status $status"

# list - copies a pipe into a file of its own in %TEMP%, which Windows deletes with its last handle:
# killed part-way (no handler runs), it leaves nothing there.
temp=$(winepath -u "$(wine cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')" 2>/dev/null)
spools() { find "$temp" -maxdepth 1 -name '.pcktool-*' | wc -l; }
[ "$(spools)" -eq 0 ] || fail "a spool file stood in $temp before the run"
mkfifo in.fifo
wine "$exe" list - <in.fifo >out.txt 2>err.txt &
pid=$!
exec 3>in.fifo
printf 'part of a pack' >&3
for _ in $(seq 300); do [ "$(spools)" -eq 0 ] || break; sleep 0.1; done
[ "$(spools)" -eq 1 ] || fail "list - was not seen copying standard input into $temp"
kill -KILL $pid
wait $pid || true
exec 3>&-
[ "$(spools)" -eq 0 ] || fail "list - killed while it copied left $(ls -A "$temp")"

# What stands at the new pack's name, planted or left by a killed run, is not written through and
# does not block the build: links to a file and a folder outside, to nowhere, a read-only leftover.
mkdir -p outside/folder
for what in file folder nowhere readonly; do
  printf 'not the tool'"'"'s' >outside/victim.txt
  rm -f LNGPACK.PCK.~LngPack
  case $what in
    file) ln -s "$dir/outside/victim.txt" LNGPACK.PCK.~LngPack ;;
    folder) ln -s "$dir/outside/folder" LNGPACK.PCK.~LngPack ;;
    nowhere) ln -s "$dir/outside/none.txt" LNGPACK.PCK.~LngPack ;;
    readonly) printf 'left by a killed run' >LNGPACK.PCK.~LngPack && chmod a-w LNGPACK.PCK.~LngPack ;;
  esac
  run build LNGPACK.LST
  [ $status -eq 0 ] || fail "build over a $what at the new pack's name: status $status"
  [ -f LNGPACK.PCK ] && [ ! -L LNGPACK.PCK ] && [ "$(stat -c %s:%h LNGPACK.PCK)" = $((3 * 284 + 15)):1 ] ||
    fail "build over a $what: the pack is no plain file of its own"
  [ "$(cat outside/victim.txt)" = "not the tool's" ] && [ "$(ls -A outside)" = "$(printf 'folder\nvictim.txt')" ] &&
    [ -z "$(ls -A outside/folder)" ] || fail "build over a $what: changed $(ls -AR outside)"
  if [ "$what" = readonly ] && [ -e LNGPACK.PCK.~LngPack ]; then fail "build left the killed run's file"; fi
done
rm -f LNGPACK.PCK.~LngPack

# Names ending in .~LngPack are the new files': a list line naming one is refused and the file
# stays; a member bearing one is refused, and the member whose new file would have that name
# goes in, without removing it.
member() { # name, data (shorter than 64 KiB): a member as the installer's building mode writes it
  local n=${#2}
  printf '\x91\x07\x70\x19'"\\x$(printf %02x ${#1})%s" "$1"
  head -c $((255 - ${#1})) /dev/zero
  printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8)))\\x00\\x00"
  head -c 20 /dev/zero
  printf %s "$2"
}
mkdir reserved
printf "the user's" >reserved/LNGPACK.PCK.~LngPack
printf 'src\\Larkpost.LNG\r\nreserved\\LNGPACK.PCK.~LngPack\r\n' >reserved.lst
run build -o reserved/LNGPACK.PCK reserved.lst
[ $status -eq 1 ] && grep -q '^pcktool: reserved.lst:2: refusing ' err.txt && [ ! -e reserved/LNGPACK.PCK ] &&
  [ "$(cat reserved/LNGPACK.PCK.~LngPack)" = "the user's" ] || fail "build of a list naming a .~LngPack: status $status"
{ member Larkpost.LNG.~LngPack first; member Larkpost.LNG second; } >twins.pck
run extract -C twins twins.pck
[ $status -eq 1 ] && grep -q 'refusing to extract member "Larkpost.LNG.~LngPack"' err.txt &&
  [ "$(ls -A twins)" = Larkpost.LNG ] && [ "$(cat twins/Larkpost.LNG)" = second ] ||
  fail "extract of a member named .~LngPack: status $status, $(ls -A twins)"

# A killed run's numbered leftover, which it took because something stood at the usual name, goes
# with the next good run.
printf 'left by a killed run' >LNGPACK.PCK.3.~LngPack
printf 'left by a killed run' >out/sscege.tlx.1.~LngPack
run build LNGPACK.LST
[ $status -eq 0 ] && [ ! -e LNGPACK.PCK.3.~LngPack ] || fail "build left the numbered leftover: status $status"
run extract -C out LNGPACK.PCK
[ $status -eq 0 ] && [ "$(LC_ALL=C ls -A out)" = "$(printf 'Larkpost.LNG\nsscege.tlx\nsscege2.clx')" ] ||
  fail "extract left $(ls -A out): status $status"

# A member name of 250 bytes, which the new file's ending would take past 255: extracted, twice
# (the second time over the first), with nothing beside it.
long=$(printf 'n%.0s' $(seq 246)).tlx
member "$long" 'a long name' >long.pck
for pass in 1 2; do
  run extract -C long long.pck
  [ $status -eq 0 ] && [ "$(cat "long/$long")" = 'a long name' ] && [ "$(ls -A long)" = "$long" ] ||
    fail "extract of a name of 250 bytes (pass $pass): status $status, $(ls -A long 2>/dev/null)"
done
echo "pcktool.exe: build, list, check, extract under Wine: ok"
