#!/usr/bin/env bash
# Makes a throwaway code-signing certificate in Folder, valid for two days:
#   signer.p12  the certificate and its key, as a publisher has them
#   password    the file with the password of signer.p12
#   signer.pem  the certificate alone, the authority a signature is verified against
set -euo pipefail
folder=$1
mkdir -p "$folder"
umask 077
head -c 18 /dev/urandom | base64 >"$folder/password"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=LngPack test signer" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -addext "basicConstraints=critical,CA:FALSE" \
  -keyout "$folder/signer.key" -out "$folder/signer.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$folder/signer.key" -in "$folder/signer.pem" -out "$folder/signer.p12" \
  -passout "file:$folder/password"
rm "$folder/signer.key"
