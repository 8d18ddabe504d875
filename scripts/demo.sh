#!/usr/bin/env bash
# Installs what is missing, builds, and runs the installer on a demo under build/demo:
#   Larkpost/   a stand-in mail client (it only notes how it was started, in started.txt)
#   source/     the files of a language pack and the list LNGPACK.LST naming them
#   installer/  LngPack.exe beside LNGPACK.PCK, which LngPack.exe /MAKE built from that list
#   download/   then the same pack as a publisher ships it: one file, LarkpostLanguagePack-1.0.exe,
#               the installer with the pack inside (pcktool bundle), run alone
# The registry value that tells the installer where the mail client is goes into the private
# Wine prefix. With $DISPLAY set you click through the installer yourself; without it, the
# installer runs on a private X server, is driven to the end, and build/demo.png shows its
# window (build/demo-de.png and build/demo-fr.png show it in German and in French). Either way the script then shows what was installed and how the client was started.
#
# LNGPACK_PREFIX, LNGPACK_BUILD_DIR and LNGPACK_DEMO_DIR move the Wine prefix, the build folder
# and the demo folder elsewhere (the defaults are build/wineprefix, build/mingw-x64, build/demo).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh

build=${LNGPACK_BUILD_DIR:-build/mingw-x64}
if [ -z "${LNGPACK_BUILD_DIR:-}" ]; then
  cmake --preset mingw-x64 >/dev/null
  cmake --build --preset mingw-x64
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build"
fi
build=$(cd "$build" && pwd)
echo "Built: $build/LngPack.exe"

. scripts/env.sh
. scripts/xvfb.sh
demo=$(mkdir -p "${LNGPACK_DEMO_DIR:-build/demo}" && cd "${LNGPACK_DEMO_DIR:-build/demo}" && pwd)
picture=$demo.png
client=$demo/Larkpost
source=$demo/source
setup=$demo/installer
# Wine's processes may keep a pipe open long after they end: their output goes to files.
log=$demo/log
download=$demo/download
rm -rf "$client" "$source" "$setup" "$download" "$log" "$picture" "$demo-bundle.png" "$demo-de.png" "$demo-fr.png"
mkdir -p "$client" "$source" "$setup" "$log"
win() { winepath -w "$1" 2>/dev/null; }
# What the installer put into the client's folder, each file held against its source.
list_installed() {
  (cd "$client" && find . -type f ! -name Larkpost.exe ! -name started.txt -printf '%P\n' | sort |
    while read -r f; do
      same="DIFFERS from its source"
      cmp -s "$f" "$source/${f##*/}" && same="same bytes as source/${f##*/}"
      printf '   %-22s %6d bytes  %s\n' "$f" "$(stat -c %s "$f")" "$same"
    done)
}

# An X server: yours, or a private one that ends with this script.
if [ -n "${DISPLAY:-}" ]; then
  attended=1
else
  attended=
  trap stop_xvfb EXIT
  start_xvfb
fi

echo
echo "== The stand-in mail client: $client/Larkpost.exe"
cp "$build/standin-client.exe" "$client/Larkpost.exe"
wine reg add 'HKCU\Software\Velbrin\Larkpost' /v 'EXE path' /t REG_SZ /d "$(win "$client/Larkpost.exe")" /f \
  >"$log/reg.txt" 2>&1
echo "   registry: HKCU\\Software\\Velbrin\\Larkpost \"EXE path\" = $(win "$client/Larkpost.exe")"

echo
echo "== The pack's files in $source"
{
  printf '; Larkpost multilingual interface (demo)\r\n'
  printf '[English]\r\nInbox=Inbox\r\nOutbox=Outbox\r\nCheckMail=Check mail\r\n'
  printf '[Deutsch]\r\nInbox=Posteingang\r\nOutbox=Postausgang\r\nCheckMail=E-Mails abrufen\r\n'
  printf '[Fran\xe7ais]\r\nInbox=Bo\xeete de r\xe9ception\r\nOutbox=Bo\xeete d'"'"'envoi\r\nCheckMail=Relever le courrier\r\n'
  printf '[Espa\xf1ol]\r\nInbox=Bandeja de entrada\r\nOutbox=Bandeja de salida\r\nCheckMail=Recibir correo\r\n'
  printf '[Svenska]\r\nInbox=Inkorg\r\nOutbox=Utkorg\r\nCheckMail=H\xe4mta e-post\r\n'
} >"$source/Larkpost.LNG"
words() { # file, then words: a word list (Windows-1252) as the spelling checker's text lexicon
  local file=$1
  shift
  printf '%s\r\n' "$@" >"$source/$file"
}
words sscege.tlx Brief $'Empf\xe4nger' Absender Betreff Anhang
words sscefr.tlx lettre destinataire $'exp\xe9diteur' objet $'pi\xe8ce jointe'
words sscesp.tlx carta destinatario remitente asunto adjunto
words sscesw.tlx brev mottagare $'avs\xe4ndare' $'\xe4mne' bilaga
# The "compiled" lexicons: binary bytes, which a careless copy would damage.
for code in ge fr sp sw; do
  head -c 4096 /dev/urandom >"$source/ssce${code}2.clx"
done
list=(Larkpost.LNG sscege.tlx sscege2.clx sscefr.tlx sscefr2.clx sscesp.tlx sscesp2.clx sscesw.tlx sscesw2.clx)
printf '%s\r\n' "${list[@]}" >"$source/LNGPACK.LST"
(cd "$source" && ls -l "${list[@]}" | awk '{ printf "   %-14s %6d bytes\n", $9, $5 }')

echo
echo "== LngPack.exe /MAKE in $source (its window opens and is closed by the script)"
status=0
wine "$build/test_blackbox.exe" --demo-make "$(win "$build/LngPack.exe")" "$(win "$source")" \
  >"$log/make.txt" 2>&1 </dev/null || status=$?
cat "$log/make.txt"
[ $status -eq 0 ] && [ -f "$source/LNGPACK.PCK" ] || { echo "The pack was not built." >&2; exit 1; }
cp "$build/LngPack.exe" "$source/LNGPACK.PCK" "$setup/"
echo "   $setup: LngPack.exe and LNGPACK.PCK ($(stat -c %s "$setup/LNGPACK.PCK") bytes)"

echo
if [ -n "$attended" ]; then
  echo "== The installer is open on $DISPLAY: tick what you like, press OK, answer its messages."
  (cd "$setup" && wine LngPack.exe) >"$log/installer.txt" 2>&1 </dev/null || true
else
  # Wine gives a program the Unix locale it was started in, and the driver hands its own on.
  echo "== The installer's window in German and in French, as their users see it"
  for locale in de_DE fr_FR; do
    status=0
    LC_ALL=$locale.UTF-8 wine "$build/test_blackbox.exe" --demo-picture "$(win "$setup/LngPack.exe")" \
      "$(win "$demo-${locale%%_*}.png")" >"$log/picture-$locale.txt" 2>&1 </dev/null || status=$?
    cat "$log/picture-$locale.txt"
    [ $status -eq 0 ] || { echo "The window in $locale did not show." >&2; exit 1; }
    [ -x /usr/bin/convert ] && /usr/bin/convert "$demo-${locale%%_*}.png" "$demo-${locale%%_*}.png" 2>/dev/null || true
  done
  echo
  echo "== The installer, driven on a private X server ($DISPLAY)"
  status=0
  wine "$build/test_blackbox.exe" --demo-install "$(win "$setup/LngPack.exe")" "$(win "$picture")" \
    >"$log/install.txt" 2>&1 </dev/null || status=$?
  cat "$log/install.txt"
  [ $status -eq 0 ] || { echo "The installation did not run to its end." >&2; exit 1; }
  # The driver writes the picture uncompressed.
  [ -x /usr/bin/convert ] && /usr/bin/convert "$picture" "$picture" 2>/dev/null || true
fi

echo
echo "== What the installer left"
for _ in $(seq 50); do [ -f "$client/started.txt" ] && break; sleep 0.2; done
if [ -f "$setup/LNGPACK.PCK" ]; then
  echo "   The pack is still there: nothing was installed."
else
  echo "   The pack was deleted. Installed into $client:"
  list_installed
fi
if [ -f "$client/started.txt" ]; then
  echo
  echo "== The mail client was started"
  echo "   command line:      $(sed -n 1p "$client/started.txt")"
  echo "   working directory: $(sed -n 2p "$client/started.txt")"
else
  echo "   The mail client was not started."
fi

echo
echo "== One file: pcktool bundle puts the pack inside the installer"
mkdir -p "$download"
bundle=LarkpostLanguagePack-1.0.exe
(cd "$source" && wine "$build/pcktool.exe" bundle -o "$(win "$download/$bundle")" "$(win "$build/LngPack.exe")" \
  LNGPACK.PCK) >"$log/bundle.txt" 2>&1 </dev/null || { cat "$log/bundle.txt"; echo "The bundle was not made." >&2; exit 1; }
echo "   $download/$bundle: $(stat -c %s "$download/$bundle") bytes (LngPack.exe $(stat -c %s "$build/LngPack.exe")" \
  "+ 20 + LNGPACK.PCK $(stat -c %s "$source/LNGPACK.PCK")), alone in its folder"
echo "   A publisher signs it (scripts/sign.sh) and ships this one file."
# The client's folder as before the first run.
(cd "$client" && find . -mindepth 1 ! -name Larkpost.exe -delete)
if [ -n "$attended" ]; then
  echo "== The bundle is open on $DISPLAY: tick what you like, press OK, answer its messages."
  (cd "$download" && wine "$bundle") >"$log/bundle-run.txt" 2>&1 </dev/null || true
else
  echo "== The bundle, driven on the private X server"
  status=0
  wine "$build/test_blackbox.exe" --demo-install "$(win "$download/$bundle")" "$(win "$demo-bundle.png")" \
    >"$log/bundle-run.txt" 2>&1 </dev/null || status=$?
  cat "$log/bundle-run.txt"
  [ $status -eq 0 ] || { echo "The installation from the bundle did not run to its end." >&2; exit 1; }
  [ -x /usr/bin/convert ] && /usr/bin/convert "$demo-bundle.png" "$demo-bundle.png" 2>/dev/null || true
fi
for _ in $(seq 50); do [ -f "$client/started.txt" ] && break; sleep 0.2; done
echo "   In $download: $(ls "$download" | tr '\n' ' ')(the client removes the bundle, as it removes a plain installer)"
list_installed
[ -f "$client/started.txt" ] && echo "   the client was started with: $(sed -n 1p "$client/started.txt")"

[ -z "$attended" ] && echo && echo "Pictures of the installer's window: $picture, $demo-bundle.png;" \
  "in German and French: $demo-de.png, $demo-fr.png"
exit 0
