#!/usr/bin/env bash
# The Debian package of pcktool as a Linux author gets it: its control fields, exactly the files
# it should hold (root's, with plain modes, the program the tests ran, the manual page gzipped
# without a name or time), and that it installs: apt resolves it against this system, dpkg
# installs it into a scratch root where the libraries it depends on count as installed (and
# refuses where they do not), and the installed pcktool runs and its page renders.
# Usage: deb-test.sh DEB TESTED_PCKTOOL
set -uo pipefail
deb=$1
tested=$2
export LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAILED  $*"
  failed=1
}
ok() { echo "ok      $*"; }

version=$("$tested" --version | sed 's/^pcktool //')
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "pcktool_${version}_$arch.deb" ] && ok "named $(basename "$deb")" ||
  fail "named $(basename "$deb"), not pcktool_${version}_$arch.deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pcktool ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the program says $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
for name in Maintainer Description Section Priority Installed-Size; do
  [ -n "$(field $name)" ] || fail "no $name"
done
depends=$(field Depends)
[[ $depends == *"libc6 (>= "* && $depends == *"libstdc++6 (>= "* ]] && ok "Depends: $depends" ||
  fail "Depends: $depends"

expected='-rwxr-xr-x root/root ./usr/bin/pcktool
-rw-r--r-- root/root ./usr/share/bash-completion/completions/pcktool
-rw-r--r-- root/root ./usr/share/doc/pcktool/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/pcktool/copyright
-rw-r--r-- root/root ./usr/share/man/man1/pcktool.1.gz'
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort -k3)
[ "$got" = "$expected" ] && ok "holds the five files, root's" || fail "holds: $got"
others=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")')
[ -z "$others" ] || fail "folders not root's 755: $others"

dpkg-deb -x "$deb" "$work/x"
cmp -s "$work/x/usr/bin/pcktool" "$tested" && ok "usr/bin/pcktool is the program tested" ||
  fail "usr/bin/pcktool differs from $tested"
header=$(head -c 10 "$work/x/usr/share/man/man1/pcktool.1.gz" | od -An -tx1 | tr -s ' ')
[ "$header" = " 1f 8b 08 00 00 00 00 00 02 03" ] && ok "the manual page is gzip -9n" ||
  fail "the manual page's gzip header: $header"

# apt install ./pcktool_....deb, simulated: its dependencies are found.
apt-get install -s --no-install-recommends "$(realpath "$deb")" >"$work/apt.txt" 2>&1
grep -q "^Inst pcktool ($version" "$work/apt.txt" && ok "apt would install it" ||
  fail "apt would not install it: $(cat "$work/apt.txt")"

# A scratch root whose dpkg knows the packages named in Depends as this system has them.
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
touch "$admin/available" "$admin/status"
dpkg_install() { dpkg --root="$root" --force-not-root --force-script-chrootless -i "$deb" >"$work/dpkg.txt" 2>&1; }
if dpkg_install; then
  fail "dpkg installed it where none of its libraries are: its Depends are not checked"
else
  ok "dpkg refuses it without its libraries"
fi
for package in $(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*//' | tr -d ' ' | sort -u); do
  { dpkg-query -s "$package:$arch" || dpkg-query -s "$package"; } 2>/dev/null && echo
done >"$admin/status"
if dpkg_install; then
  ok "dpkg installs it"
else
  fail "dpkg -i: $(cat "$work/dpkg.txt")"
fi
[ "$(dpkg --root="$root" -s pcktool 2>/dev/null | sed -n 's/^Status: //p')" = "install ok installed" ] ||
  fail "dpkg does not count it as installed"
got=$("$root/usr/bin/pcktool" --version 2>&1)
[ "$got" = "pcktool $version" ] && ok "the installed pcktool --version: $got" || fail "pcktool --version: $got"
MANWIDTH=80 man -l "$root/usr/share/man/man1/pcktool.1.gz" >"$work/page.txt" 2>"$work/man.err"
[ -s "$work/page.txt" ] && [ ! -s "$work/man.err" ] && ok "man -l renders the installed page" ||
  fail "man -l: $(cat "$work/man.err")"
bash -n "$root/usr/share/bash-completion/completions/pcktool" || fail "the completion is no valid bash"

[ $failed -eq 0 ] && echo "deb-test: passed"
exit $failed
