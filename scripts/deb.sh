#!/usr/bin/env bash
# Makes the Debian package of pcktool from a native build of it, OUT_DIR/pcktool_VERSION_ARCH.deb
# (VERSION from project()), and prints the package's file name. The package holds what
# `cmake --install` puts under /usr, the manual page gzipped as Debian keeps them, the copyright
# and a changelog; it depends on the libraries the program links, as dpkg-shlibdeps finds them. The
# same build gives the same bytes at any time and from any folder: every file is root's with a
# fixed mode and time (SOURCE_DATE_EPOCH, which must be set), in sorted order.
# Usage: deb.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
: "${SOURCE_DATE_EPOCH:?deb.sh: SOURCE_DATE_EPOCH is not set}"

maintainer='Velbrin <lngpack@velbrin.invalid>'
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "deb.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
arch=$(dpkg --print-architecture)
name=pcktool_${version}_$arch.deb

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dpkg-shlibdeps looks for the package's folder and control file where a Debian source tree has them.
root=$work/debian/pcktool
DESTDIR=$root cmake --install "$build" --prefix /usr --component pcktool >/dev/null
gzip -9n "$root/usr/share/man/man1/pcktool.1"
mkdir -p "$root/usr/share/doc/pcktool" "$root/DEBIAN"
printf '%s\n' "pcktool, the pack authors' tool of LngPack." '' 'Copyright (C) Velbrin' \
  >"$root/usr/share/doc/pcktool/copyright"
# A native package's changelog: one entry, for this version, dated as the release.
printf 'pcktool (%s) stable; urgency=medium\n\n  * LngPack %s.\n\n -- %s  %s\n' "$version" "$version" \
  "$maintainer" "$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")" | gzip -9n >"$root/usr/share/doc/pcktool/changelog.gz"

printf 'Source: pcktool\n\nPackage: pcktool\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -edebian/pcktool/usr/bin/pcktool | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "deb.sh: dpkg-shlibdeps found no libraries" >&2; exit 1; }
# In KiB, each file rounded up, as dpkg-gencontrol counts.
size=$(find "$root/usr" -type f -printf '%s\n' | awk '{ k += int(($1 + 1023) / 1024) } END { print k }')

cat >"$root/DEBIAN/control" <<EOF
Package: pcktool
Version: $version
Architecture: $arch
Multi-Arch: foreign
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Section: utils
Priority: optional
Description: build, list, check and extract LngPack's language packs
 pcktool is the tool of the people who put language packs of the Larkpost
 mail client together. It reads and writes packs by the same rules as the
 installer, LngPack.exe: it builds a pack from a list file, shows what a pack
 holds and what the installer would offer from it, checks whether the pack
 would install cleanly, copies members out, and bundles a pack with the
 installer into one download.
 .
 man pcktool documents every command, option and finding.
EOF
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs -d '\n' md5sum) >"$root/DEBIAN/md5sums"

find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/pcktool"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
mkdir -p "$out"
# One compressing thread on any machine, so that the bytes cannot depend on its processors.
dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$root" "$out/$name" >/dev/null
echo "$name"
