#!/usr/bin/env bash
# Builds the release from this source tree and writes it to dist/:
#   dist/x64/LngPack.exe  the installer for 64-bit Windows
#   dist/x86/LngPack.exe  the installer for 32-bit Windows
#   dist/x64/pcktool.exe  the pack authors' tool for 64-bit Windows
#   dist/linux-x64/pcktool  the same tool for Linux x86_64
#   dist/linux-x64/pcktool_<version>_amd64.deb  the same as a Debian package (scripts/deb.sh)
#   dist/SHA256SUMS       sha256sum's list of every file above
# and prints each file's size and SHA-256; scripts/shipped.txt lists what ships. The exes are
# built as scripts/test.sh builds the ones it tests (the same presets), in folders of their own,
# build/release/<preset>, where the symbols of each stay as LngPack.debug. Two runs of the same
# commit give the same bytes wherever the tree lies; the one date used (file times, an
# unstamped signature's time) is SOURCE_DATE_EPOCH, by default the last commit's date.
#
# With LNGPACK_SIGN_PKCS12 and LNGPACK_SIGN_PASSWORD_FILE the exes are signed, and each
# signature is verified before SHA256SUMS is written (see scripts/signing.sh); without them the
# release is unsigned, and the script says so.
#
# On any failure the script ends non-zero with a message and leaves dist/ as it was: the release
# is put together in a folder of its own that takes dist/'s place at the end. LNGPACK_DIST names
# another folder than dist/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/signing.sh

fail() {
  echo "release: $*" >&2
  exit 1
}

shipped=()
while read -r row; do
  [[ -z $row || $row == \#* ]] || shipped+=("$row")
done <scripts/shipped.txt

dist=${LNGPACK_DIST:-dist}
if signing_wanted; then
  signing_ready || fail "nothing built, nothing written"
else
  echo "release: no certificate given (LNGPACK_SIGN_PKCS12): the exes will be UNSIGNED"
fi
bash scripts/setup.sh || fail "setting up the tools failed"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    fail "no SOURCE_DATE_EPOCH and no commit to take the date from"
fi
export SOURCE_DATE_EPOCH

mkdir -p build/release "$(dirname "$dist")"
stage=$(mktemp -d "$(dirname "$dist")/.release.XXXXXX")
trap 'rm -rf "$stage"' EXIT

for row in "${shipped[@]}"; do
  read -r file preset target _ <<<"$row"
  out=build/release/$preset
  log=$out-$target.log
  echo "== Building $target ($preset) in $out"
  { cmake --preset "$preset" -B "$out" -DLNGPACK_TESTS=OFF && cmake --build "$out" --target "$target"; } \
    >"$log" 2>&1 || {
    tail -n 40 "$log" >&2
    fail "building $target with $preset failed (the whole log: $log)"
  }
  mkdir -p "$stage/$(dirname "$file")"
  cp "$out/$(basename "$file")" "$stage/$file"
done

files=()
for row in "${shipped[@]}"; do
  read -r file _ <<<"$row"
  files+=("$file")
  if signing_wanted && [[ $file == *.exe ]]; then
    echo "== Signing $file"
    bash scripts/sign.sh "$stage/$file" || fail "$file: not released, nothing written"
  fi
done

# pcktool as a Debian package for Linux authors, made from the native build above.
echo "== Packaging pcktool for Debian"
deb=$(bash scripts/deb.sh build/release/native "$stage/linux-x64") || fail "packaging pcktool for Debian failed"
files+=("linux-x64/$deb")

(cd "$stage" && sha256sum "${files[@]}" >SHA256SUMS) || fail "cannot write SHA256SUMS"
chmod 755 "$stage"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

# dist/ gives way to the new release only now.
old=
if [ -e "$dist" ]; then
  old=$(mktemp -d "$(dirname "$dist")/.release-old.XXXXXX")
  mv "$dist" "$old/"
fi
mv "$stage" "$dist"
[ -z "$old" ] || rm -rf "$old"

echo
echo "Release in $dist ($(signing_wanted && echo signed || echo "UNSIGNED: no certificate given (LNGPACK_SIGN_PKCS12)")):"
for file in "${files[@]}"; do
  printf '  %-18s %7d bytes  SHA-256 %s\n' "$file" "$(stat -c %s "$dist/$file")" \
    "$(sha256sum "$dist/$file" | cut -d' ' -f1)"
done
echo "  SHA256SUMS"
