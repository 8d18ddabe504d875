#!/usr/bin/env bash
# What `cmake --install` puts under a prefix: pcktool, its manual page and its bash completion,
# and nothing else. The page renders without a warning within 80 columns, and it and the
# completion know every command and option that `pcktool --help` and `pcktool COMMAND --help`
# list, every finding code of docs/pcktool.md, and pcktool's version.
# Usage: install-test.sh CMAKE BUILD_DIR DOC (the page with the finding codes)
set -uo pipefail
cmake=$1
build=$2
readme=$3
export LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failed=0
fail() {
  echo "FAILED  $*"
  failed=1
}
ok() { echo "ok      $*"; }

echo "== cmake --install"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  fail "cmake --install failed"
}
expected='bin/pcktool
share/bash-completion/completions/pcktool
share/man/man1/pcktool.1'
got=$(cd "$prefix" && find . ! -type d -printf '%P\n' | sort)
[ "$got" = "$expected" ] && ok "the prefix holds the three files" || fail "the prefix holds: $got"
[ -x "$prefix/bin/pcktool" ] || fail "bin/pcktool is not executable"
cmp -s "$prefix/bin/pcktool" "$build/pcktool" && ok "bin/pcktool is the program built" ||
  fail "bin/pcktool differs from $build/pcktool"
# Only the pcktool component installs anything.
rm -rf "$work/component"
"$cmake" --install "$build" --prefix "$work/component" --component pcktool >/dev/null 2>&1
got=$(cd "$work/component" 2>/dev/null && find . ! -type d -printf '%P\n' | sort)
[ "$got" = "$expected" ] && ok "--component pcktool installs the same" || fail "--component pcktool installs: $got"

pcktool=$prefix/bin/pcktool
page=$prefix/share/man/man1/pcktool.1
completion=$prefix/share/bash-completion/completions/pcktool

# The help's entries: OPTIONS of the program, or of a command (-h,--help split in two), its
# positionals (first field), or the commands.
help_section() { # TITLE [COMMAND]
  local title=$1 help=$work/help-${2:-}
  [ -f "$help" ] || "$pcktool" ${2:+"$2"} --help >"$help"
  awk -v t="$title:" '
    /^[^ ]/ { on = ($0 == t); next }
    on && /^  [^ ]/ { print $1 }' "$help" | tr ',' '\n' | sed 's/\.\.\.$//'
}
commands=$(help_section Subcommands)
[ -n "$commands" ] || fail "pcktool --help lists no command"

echo
echo "== The manual page"
warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] && ok "groff -ww: no warning" || fail "groff: $warnings"
MANWIDTH=80 man -l "$page" >"$work/page.txt" 2>"$work/man.err" || fail "man -l failed"
[ ! -s "$work/man.err" ] && ok "man -l: nothing on standard error" || fail "man -l: $(cat "$work/man.err")"
col -bx <"$work/page.txt" >"$work/page" && mv "$work/page" "$work/page.txt"
wide=$(awk 'length > 80' "$work/page.txt")
[ -z "$wide" ] && ok "every line within 80 columns" || fail "lines wider than 80 columns: $wide"
version=$("$pcktool" --version)
grep -q "^$version  " "$work/page.txt" && ok "the page is of $version" || fail "the page does not name $version"

# The rendered page's section TITLE, or the subsection of a command (indented by three).
section() { awk -v t="$1" '/^[^ ]/ { on = ($0 == t); next } on' "$work/page.txt"; }
subsection() {
  section COMMANDS | awk -v c="$1" '/^   [^ ]/ { on = ($1 == c); next } /^[^ ]/ { on = 0 } on'
}
# A tag of an indented paragraph (OPTION, or "-h, OPTION"), at the start of its line.
has_tag() { grep -Eq -- "^ {7}([^ ]+, )?$(printf '%s' "$1" | sed 's/[.]/\\./g')( |,|$)"; }
# The synopsis, one entry a line (with its continuation lines joined), brackets and bars dropped.
section SYNOPSIS | awk '/^       pcktool/ { if (s) print s; s = $0; next } /^ +[^ ]/ { s = s " " $0 }
  END { if (s) print s }' | tr -d '[]|' >"$work/synopsis"

missing=
for option in $(help_section Options); do
  [[ $option == -h || $option == --help || $option == --version ]] && continue
  section OPTIONS | has_tag "$option" || missing+=" $option (under OPTIONS)"
done
section OPTIONS | has_tag --help || missing+=" --help (under OPTIONS)"
section OPTIONS | has_tag --version || missing+=" --version (under OPTIONS)"
grep -q -- ' --version' "$work/synopsis" || missing+=" --version (in the synopsis)"
for command in $commands; do
  line=$(awk -v c="$command" '{ for (i = 2; i <= NF; i++) if ($i == c) { print; next } }' "$work/synopsis")
  if [ -z "$line" ]; then
    missing+=" $command (in the synopsis)"
    continue
  fi
  before=" ${line%% "$command" *} "
  after=" ${line#* "$command"} "
  for option in $(help_section Options); do
    [[ $option == -h || $option == --help || $option == --version ]] && continue
    [[ $before == *" $option "* ]] || missing+=" $option (before $command in the synopsis)"
  done
  for option in $(help_section Options "$command"); do
    [[ $option == -h || $option == --help ]] && continue
    [[ $after == *" $option "* ]] || missing+=" $command $option (in the synopsis)"
    subsection "$command" | has_tag "$option" || missing+=" $command $option (under COMMANDS)"
  done
  for operand in $(help_section Positionals "$command"); do
    [[ $after == *" $operand "* || $after == *" $operand... "* ]] || missing+=" $command $operand (in the synopsis)"
  done
  [ -n "$(subsection "$command")" ] || missing+=" $command (under COMMANDS)"
done
[ -z "$missing" ] && ok "every command and option of --help is in the synopsis and described" ||
  fail "the page lacks:$missing"

codes=$(awk '/^### Finding codes/ { on = 1; next } /^#/ { on = 0 } on' "$readme" |
  sed -n 's/^| `\([a-z-]*\)` |.*/\1/p')
[ "$(echo "$codes" | wc -l)" -ge 10 ] || fail "docs/pcktool.md's finding codes not found"
missing=
for code in $codes; do
  section FINDINGS | has_tag "$code" || missing+=" $code"
done
[ -z "$missing" ] && ok "every finding code of docs/pcktool.md is described" || fail "finding codes missing:$missing"
for status in 0 1 2; do
  section 'EXIT STATUS' | has_tag "$status" || fail "exit status $status is not described"
done

echo
echo "== The bash completion"
bash -n "$completion" && ok "bash -n" || fail "bash -n $completion"
# A pack to complete the members of; one name that cannot be typed as shown stays out.
mkdir -p "$work/dir/src"
names=(Larkpost.LNG sscege.tlx sscege2.clx "two words.txt" $'caf\xe9.txt')
for f in "${names[@]}"; do
  echo "$f" >"$work/dir/src/$f"
done
printf 'src\\%s\n' "${names[@]}" >"$work/dir/LNGPACK.LST"
(cd "$work/dir" && "$pcktool" build LNGPACK.LST 2>/dev/null) ||
  fail "cannot build the pack to complete from"
mkdir -p "$work/dir/a folder"
touch "$work/dir/a file.pck"

# Completes the line (the cursor at its end, after a blank when it ends in one), in DIR; prints
# one candidate a line, sorted.
complete_line() { # DIR LINE
  (cd "$1" && PATH=$prefix/bin:$PATH bash -c '
    . "$1"
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$2 COMP_POINT=${#2}
    _pcktool 2>/dev/null
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$2" | sort | sed '/^$/d')
}
sorted() { printf '%s\n' "$@" | sort | sed '/^$/d'; }
expect() { # WHAT EXPECTED GOT
  [ "$2" = "$3" ] && ok "$1" || fail "$1: expected [$(echo $2)], got [$(echo $3)]"
}
# The completion may know a command or option before the program has it, never the reverse.
offers() { # WHAT EXPECTED GOT
  local left
  left=$(comm -23 <(echo "$2") <(echo "$3"))
  [ -z "$left" ] && ok "$1" || fail "$1: $(echo $left) not offered"
}

offers "the commands" "$(sorted $commands)" "$(complete_line "$work/dir" 'pcktool ')"
offers "the commands after -C DIR and -q" "$(sorted $commands)" "$(complete_line "$work/dir" 'pcktool -C . -q ')"
offers "the options" "$(sorted $(help_section Options))" "$(complete_line "$work/dir" 'pcktool -')"
for command in $commands; do
  offers "the options of $command" "$(sorted $(help_section Options "$command"))" \
    "$(complete_line "$work/dir" "pcktool $command -")"
done
expect "files and folders" "$(sorted "a file.pck" "a folder")" "$(complete_line "$work/dir" 'pcktool list a')"
expect "a folder after -C" "a folder" "$(complete_line "$work/dir" 'pcktool -C a')"
expect "a folder after extract -C" "a folder" "$(complete_line "$work/dir" 'pcktool extract -C a')"
members=$(sorted Larkpost.LNG sscege.tlx sscege2.clx "two words.txt")
expect "extract's members" "$members" "$(complete_line "$work/dir" 'pcktool extract LNGPACK.PCK ')"
expect "extract's members, after -C DIR -O" "$members" \
  "$(complete_line "$work/dir" 'pcktool extract -C /tmp -O LNGPACK.PCK Larkpost.LNG ')"
expect "extract's members, the pack in -C DIR" "sscege.tlx sscege2.clx" \
  "$(complete_line "$work" 'pcktool -C dir extract LNGPACK.PCK ss' | tr '\n' ' ' | sed 's/ $//')"
expect "no members of a missing pack" "" "$(complete_line "$work/dir" 'pcktool extract nothing.pck ')"

[ $failed -eq 0 ] && echo "install-test: passed"
exit $failed
