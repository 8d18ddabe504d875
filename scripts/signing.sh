# Sourced by release.sh (and the signing tests): Authenticode signatures on the shipped exes.
#
#   LNGPACK_SIGN_PKCS12         the code-signing certificate with its key, a PKCS#12 file
#   LNGPACK_SIGN_PASSWORD_FILE  a file that holds the certificate's password (one line)
#   LNGPACK_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server (optional)
#   LNGPACK_SIGN_CAFILE         the authorities a signature is verified against (default: the
#                               system's; a certificate of your own CA needs that CA here; a
#                               time stamp is verified against the system's)
#
# The password goes from its file to osslsigncode alone: never onto a command line, into the
# output or into a file. Each function prints what went wrong and returns non-zero.

# Whether a certificate is given.
signing_wanted() { [ -n "${LNGPACK_SIGN_PKCS12:-}" ]; }

# Whether the certificate and its password can be read, before anything is built.
signing_ready() {
  if [ ! -r "$LNGPACK_SIGN_PKCS12" ] || [ ! -f "$LNGPACK_SIGN_PKCS12" ]; then
    echo "cannot read the certificate '$LNGPACK_SIGN_PKCS12' (LNGPACK_SIGN_PKCS12)" >&2
    return 1
  fi
  if [ -z "${LNGPACK_SIGN_PASSWORD_FILE:-}" ]; then
    echo "LNGPACK_SIGN_PASSWORD_FILE is not set: it names the file with the certificate's password" >&2
    return 1
  fi
  if [ ! -r "$LNGPACK_SIGN_PASSWORD_FILE" ] || [ ! -f "$LNGPACK_SIGN_PASSWORD_FILE" ]; then
    echo "cannot read the password file '$LNGPACK_SIGN_PASSWORD_FILE' (LNGPACK_SIGN_PASSWORD_FILE)" >&2
    return 1
  fi
}

# Signs Exe in place with SHA-256, time-stamped when a server is given, and verifies the
# signature. Without a time stamp the signature carries SOURCE_DATE_EPOCH as its time, so that
# signing the same exe again gives the same bytes.
sign_exe() {
  local exe=$1 log
  log=$(mktemp)
  local system=/etc/ssl/certs/ca-certificates.crt
  local cafile=${LNGPACK_SIGN_CAFILE:-$system} when=(-time "${SOURCE_DATE_EPOCH:-0}") check=()
  if [ -n "${LNGPACK_SIGN_TIMESTAMP_URL:-}" ]; then
    when=(-ts "$LNGPACK_SIGN_TIMESTAMP_URL")
    check=(-TSA-CAfile "$system")
  fi
  rm -f "$exe.signed"
  if ! osslsigncode sign -pkcs12 "$LNGPACK_SIGN_PKCS12" -readpass "$LNGPACK_SIGN_PASSWORD_FILE" -h sha256 \
    "${when[@]}" -in "$exe" -out "$exe.signed" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log" "$exe.signed"
    echo "signing $exe failed" >&2
    return 1
  fi
  mv "$exe.signed" "$exe"
  if ! osslsigncode verify -in "$exe" -CAfile "$cafile" "${check[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "the signature of $exe does not verify against $cafile" >&2
    return 1
  fi
  rm -f "$log"
}
