#!/usr/bin/env bash
# The release as scripts/release.sh makes it, from a copy of this tree in another folder, later
# than the tests' builds: a signature that does not verify stops it and leaves no dist/; the
# unsigned release holds, byte for byte, the files that the tests ran (build/<preset>/...),
# each within its size limit (scripts/shipped.txt); the Debian package of pcktool installs and
# holds the pcktool tested, and comes out the same from another folder and at another time; each
# signed exe, less its signature, is the unsigned one; the installer's error paths pass on each
# shipped LngPack.exe that this machine runs. Run by scripts/test.sh before the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/env.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The error paths' windows need an X server: a private one when none is given.
if [ -z "${DISPLAY:-}" ]; then
  . scripts/xvfb.sh
  start_xvfb
  trap 'stop_xvfb; rm -rf "$work"' EXIT
fi
copy=$work/another/folder/LngPack
mkdir -p "$copy"
# The tree as it stands, without its builds and history.
tar -C "$root" --exclude=./build --exclude=./dist --exclude='./.release*' --exclude=./.git -cf - . |
  tar -C "$copy" -xf -
# The copy shares the Wine prefix (release.sh's set-up only looks at it) and the commit's date.
export LNGPACK_PREFIX=$WINEPREFIX
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

failed=0
fail() {
  echo "FAILED  $*"
  failed=1
}

echo "== A signature that does not verify: the release stops"
bash tests/release/make-cert.sh "$work/cert"
bash tests/release/make-cert.sh "$work/stranger"
status=0
LNGPACK_SIGN_PKCS12=$work/cert/signer.p12 LNGPACK_SIGN_PASSWORD_FILE=$work/cert/password \
  LNGPACK_SIGN_CAFILE=$work/stranger/signer.pem bash "$copy/scripts/release.sh" >"$work/bad.txt" 2>&1 ||
  status=$?
cat "$work/bad.txt"
[ $status -ne 0 ] || fail "the release went on"
grep -q "does not verify" "$work/bad.txt" || fail "no word of the signature that does not verify"
[ ! -e "$copy/dist" ] || fail "dist/ was written"
[ -z "$(find "$copy" -maxdepth 1 -name '.release*')" ] || fail "the release's folder was left behind"

echo
echo "== The unsigned release"
bash "$copy/scripts/release.sh" || fail "the release failed"
(cd "$copy/dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
while read -r file preset _; do
  [[ -z $file || $file == \#* ]] && continue
  tested=build/$preset/$(basename "$file")
  if cmp "$copy/dist/$file" "$tested"; then
    echo "ok      $file is $tested, byte for byte"
  else
    fail "$file differs from $tested"
  fi
  if checked=$(bash scripts/check-size.sh "$file" "$copy/dist/$file" 2>&1); then
    echo "ok      $checked"
  else
    fail "$checked"
  fi
done <scripts/shipped.txt

echo
echo "== The installer's error paths, run on each shipped LngPack.exe"
# Not installed, a value of another type, a damaged bundle, members that fail, a /MAKE that fails
# or has no list: most end in an exception, caught where the run ends or goes on, which a link
# that lost unwind tables turns into abort(). Run by the driver of the same build, where this
# machine runs it.
errors=BlackBox.NotInstalledShowsOneErrorBoxThenEnds:BlackBox.AValueOfAnotherTypeEndsWithoutAWord
errors+=:Bundle.DamagedShowsTheBoxAndTouchesNothing
errors+=:BlackBox.MissingMemberIsReportedAndTheRunEndsIncomplete:BlackBox.AMemberThatDidNotGoInKeepsThePackAndTheInstaller
errors+=:BlackBox.AFailedMakeKeepsTheOldPack:BlackBox.AMakeWithoutAListKeepsThePackAndOffersTheWindow
cases=$(tr : '\n' <<<"$errors" | wc -l)
while read -r file preset _; do
  [[ $file == */LngPack.exe ]] || continue
  driver=build/$preset/test_blackbox.exe
  if ! wine_runs "$preset"; then
    echo "skipped $file: Wine runs no program of $preset here"
    continue
  fi
  LNGPACK_EXE=$(winepath -w "$copy/dist/$file" 2>/dev/null) \
    wine "$driver" --gtest_filter="$errors" >"$work/errors.txt" 2>&1 </dev/null && status=0 || status=$?
  if [ $status -eq 0 ] && grep -q "^\[  PASSED  \] $cases tests" "$work/errors.txt"; then
    echo "ok      $file: $cases error paths"
  else
    grep -E '^\[  (FAILED|PASSED)  \]|Failure|Which is' "$work/errors.txt" | head -n 30
    fail "$file: the error paths failed (exit status $status)"
  fi
done <scripts/shipped.txt

echo
echo "== The Debian package of pcktool"
debs=("$copy"/dist/linux-x64/pcktool_*.deb)
deb=${debs[0]}
if [ ${#debs[@]} -eq 1 ] && [ -f "$deb" ]; then
  grep -q " linux-x64/$(basename "$deb")\$" "$copy/dist/SHA256SUMS" || fail "$(basename "$deb") is not in SHA256SUMS"
  bash tests/release/deb-test.sh "$deb" build/native/pcktool || fail "the Debian package"
  # The tests' build, in this folder, packs to the same bytes.
  if bash scripts/deb.sh build/native "$work/here" >/dev/null && cmp "$deb" "$work/here/$(basename "$deb")"; then
    echo "ok      build/native packs to the same $(basename "$deb")"
  else
    fail "build/native packs to another $(basename "$deb")"
  fi
else
  fail "no Debian package of pcktool in dist/linux-x64"
fi

echo
echo "== The signed release: without its signature, each exe is the unsigned one"
mv "$copy/dist" "$work/unsigned"
LNGPACK_SIGN_PKCS12=$work/cert/signer.p12 LNGPACK_SIGN_PASSWORD_FILE=$work/cert/password \
  LNGPACK_SIGN_CAFILE=$work/cert/signer.pem bash "$copy/scripts/release.sh" || fail "the signed release failed"
(cd "$copy/dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
deb=linux-x64/$(basename "$deb")
cmp "$copy/dist/$deb" "$work/unsigned/$deb" && echo "ok      $deb again, later: the same bytes" ||
  fail "$deb made again later differs"
for exe in $(cd "$work/unsigned" && find . -name '*.exe' -printf '%P\n' | sort); do
  rm -f "$work/removed.exe"
  if osslsigncode remove-signature -in "$copy/dist/$exe" -out "$work/removed.exe" >/dev/null &&
    cmp "$work/removed.exe" "$work/unsigned/$exe"; then
    echo "ok      $exe less its signature is the unsigned exe"
  else
    fail "$exe less its signature is not the unsigned exe"
  fi
done
[ $failed -eq 0 ] && echo "check-release: passed"
exit $failed
