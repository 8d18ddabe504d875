#!/usr/bin/env bash
# Signs each of our exes in place and verifies its signature, as a release is signed:
#   scripts/sign.sh FILE...
# A bundle (pcktool bundle) is signed so, after its pack was put in: the signature then covers
# the pack too. The settings are release.sh's (see scripts/signing.sh): LNGPACK_SIGN_PKCS12,
# LNGPACK_SIGN_PASSWORD_FILE, LNGPACK_SIGN_TIMESTAMP_URL, LNGPACK_SIGN_CAFILE. Stops at the first
# file that cannot be signed or whose signature does not verify, with a message; the files signed
# before it stay signed.
set -euo pipefail
. "$(dirname "$0")/signing.sh"
if [ $# -eq 0 ]; then
  echo "usage: scripts/sign.sh FILE..." >&2
  exit 2
fi
if ! signing_wanted; then
  echo "sign: no certificate given: LNGPACK_SIGN_PKCS12 names the PKCS#12 file to sign with" >&2
  exit 1
fi
signing_ready || exit 1
for file in "$@"; do
  [ -f "$file" ] || { echo "sign: no file '$file'" >&2; exit 1; }
  sign_exe "$file" || exit 1
  echo "sign: $file signed and verified"
done
