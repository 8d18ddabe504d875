#!/usr/bin/env bash
# The release's signatures on the exe the tests run, with a certificate made for this run:
# accepted against that certificate, broken by one changed byte, removable to give back the
# unsigned bytes, and the signed program still runs. A password that is missing or wrong, or a
# signature that does not verify, stops the release with a message.
#
# A bundle, signed as a whole: its signature covers the pack, the signed installer bundles to the
# same bytes as the unsigned one, and the signed bundle installs under Wine.
#
#   signing-test.sh LngPack.exe test_blackbox.exe pcktool.exe
set -uo pipefail
exe=$1 driver=$2 pcktool=$(realpath "$3")
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/signing.sh"
. "$root/scripts/env.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$root/tests/release/make-cert.sh" "$work/cert" || exit 1
bash "$root/tests/release/make-cert.sh" "$work/stranger" || exit 1
export LNGPACK_SIGN_PKCS12=$work/cert/signer.p12 LNGPACK_SIGN_PASSWORD_FILE=$work/cert/password
export LNGPACK_SIGN_CAFILE=$work/cert/signer.pem SOURCE_DATE_EPOCH=1700000000
unset LNGPACK_SIGN_TIMESTAMP_URL

passed=0 failed=0
check() { # what, then the command that must succeed
  local what=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    passed=$((passed + 1))
    echo "ok      $what"
  else
    failed=$((failed + 1))
    echo "FAILED  $what"
    sed 's/^/        /' "$work/out"
  fi
}
fails() { ! "$@"; }
# Runs the command; it must fail, and say Text (and never a password).
fails_saying() {
  local text=$1
  shift
  local status=0
  "$@" >"$work/said" 2>&1 || status=$?
  cat "$work/said"
  [ $status -ne 0 ] && grep -qF -- "$text" "$work/said" &&
    ! grep -qF -f <(cat "$work/cert/password" "$work/stranger/password") "$work/said"
}
verify() { osslsigncode verify -in "$1" -CAfile "$work/cert/signer.pem"; }
verify_sha256() { verify "$1" | grep -q 'Message digest algorithm *: SHA256'; }
flip_byte() { # file, offset
  local value
  value=$(od -An -tu1 -j"$2" -N1 "$1" | tr -d ' ')
  printf "\\x$(printf %02x $((value ^ 0x20)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

cp "$exe" "$work/signed.exe"
check "sign and verify (SHA-256)" sign_exe "$work/signed.exe"
check "(a) osslsigncode verify accepts the signature against the certificate" verify "$work/signed.exe"
check "the signature is SHA-256" verify_sha256 "$work/signed.exe"

# A byte of the code (the first section starts at 0x400), and one of the signature itself.
for offset in 4096 $(($(stat -c %s "$work/signed.exe") - 200)); do
  cp "$work/signed.exe" "$work/flipped.exe"
  flip_byte "$work/flipped.exe" $offset
  check "(b) one changed byte at $offset fails verification" fails verify "$work/flipped.exe"
done

unsigned_again() {
  osslsigncode remove-signature -in "$work/signed.exe" -out "$work/removed.exe" && cmp "$work/removed.exe" "$exe"
}
check "(c) removing the signature gives back the unsigned exe, byte for byte" unsigned_again
signed_again() { cp "$exe" "$work/again.exe" && sign_exe "$work/again.exe" && cmp "$work/again.exe" "$work/signed.exe"; }
check "signing again gives the same bytes" signed_again

# The black-box case of a missing mail client, run on the signed copy. Wine's processes may hold
# a pipe open: the output goes to a file.
run_signed() {
  LNGPACK_EXE=$(winepath -w "$work/signed.exe" 2>/dev/null) \
    wine "$driver" --gtest_filter=BlackBox.NotInstalledShowsOneErrorBoxThenEnds >"$work/run.txt" 2>&1 </dev/null
  local status=$?
  cat "$work/run.txt"
  [ $status -eq 0 ] && grep -q '\[  PASSED  \] 1 test' "$work/run.txt"
}
check "(d) the signed exe shows the not-installed box under Wine and exits 0" run_signed

# A bundle made by pcktool.exe (under Wine) from a pack of the interface and German.
mkdir -p "$work/bundle/src"
for name in Larkpost.LNG sscege.tlx sscege2.clx; do head -c 20000 /dev/urandom >"$work/bundle/src/$name"; done
printf 'src\\Larkpost.LNG\r\nsrc\\sscege.tlx\r\nsrc\\sscege2.clx\r\n' >"$work/bundle/LNGPACK.LST"
pcktool() { (cd "$work/bundle" && wine "$pcktool" "$@" </dev/null); }
pcktool build LNGPACK.LST >"$work/out" 2>&1 || cat "$work/out"
cp "$exe" "$work/bundle/LngPack.exe"
check "pcktool bundles the unsigned installer" pcktool bundle -o unsigned.exe LngPack.exe LNGPACK.PCK
check "pcktool bundles the signed installer" pcktool bundle -o fromsigned.exe "$(winepath -w "$work/signed.exe")" LNGPACK.PCK
check "(e) the signed installer bundles to the same bytes as the unsigned one" \
  cmp "$work/bundle/unsigned.exe" "$work/bundle/fromsigned.exe"
cp "$work/bundle/unsigned.exe" "$work/bundle/signed.exe"
check "scripts/sign.sh signs and verifies the bundle" bash "$root/scripts/sign.sh" "$work/bundle/signed.exe"
same_pack() { pcktool list signed.exe >"$work/a" && pcktool list LNGPACK.PCK >"$work/b" && cmp "$work/a" "$work/b"; }
check "the signed bundle lists as its pack" same_pack
# One byte in the middle of the pack part: the pack begins 20 bytes (the locator) after the exe's
# image.
cp "$work/bundle/signed.exe" "$work/flipped.exe"
flip_byte "$work/flipped.exe" $(($(stat -c %s "$exe") + 20 + 30000))
check "(f) one changed byte inside the bundle's pack fails verification" fails verify "$work/flipped.exe"
damaged_bundle() {
  pcktool check "$(winepath -w "$work/flipped.exe")" >"$work/checked" 2>&1
  local status=$?
  cat "$work/checked"
  [ $status -eq 1 ] && grep -q '^damaged-bundle 0 ' "$work/checked"
}
check "pcktool check finds that byte against the bundle's checksum" damaged_bundle
check "the signed bundle bundled again is the unsigned bundle" \
  eval 'pcktool bundle -o again.exe signed.exe LNGPACK.PCK && cmp "$work/bundle/again.exe" "$work/bundle/unsigned.exe"'
run_bundle() {
  LNGPACK_SIGNED_BUNDLE=$(winepath -w "$work/bundle/signed.exe" 2>/dev/null) \
    wine "$driver" --gtest_filter=Bundle.SignedInstallsItsPack >"$work/run.txt" 2>&1 </dev/null
  local status=$?
  cat "$work/run.txt"
  [ $status -eq 0 ] && grep -q '\[  PASSED  \] 1 test' "$work/run.txt" && ! grep -q SKIPPED "$work/run.txt"
}
check "(g) the signed bundle alone in a folder installs its pack under Wine" run_bundle

# Signed by an authority the release does not trust, or with another certificate's password.
sign_unverifiable() { LNGPACK_SIGN_CAFILE=$work/stranger/signer.pem sign_exe "$1"; }
sign_wrong_password() { LNGPACK_SIGN_PASSWORD_FILE=$work/stranger/password sign_exe "$1"; }
cp "$exe" "$work/stranger.exe"
check "a signature that does not verify stops the release" \
  fails_saying "does not verify" sign_unverifiable "$work/stranger.exe"
cp "$exe" "$work/wrong.exe"
check "a wrong password stops the release" \
  fails_saying "signing $work/wrong.exe failed" sign_wrong_password "$work/wrong.exe"

# A missing password file stops release.sh before it builds anything, and nothing is written.
check "a missing password file stops the release" \
  fails_saying "cannot read the password file" env LNGPACK_SIGN_PASSWORD_FILE="$work/none" \
  LNGPACK_DIST="$work/dist" bash "$root/scripts/release.sh"
check "... and no dist/ is written" fails test -e "$work/dist"
check "an unset password file stops the release" \
  fails_saying "LNGPACK_SIGN_PASSWORD_FILE is not set" env -u LNGPACK_SIGN_PASSWORD_FILE \
  LNGPACK_DIST="$work/dist" bash "$root/scripts/release.sh"
check "... and no dist/ is written" fails test -e "$work/dist"

echo "signing: $passed passed, $failed failed"
[ $failed -eq 0 ]
