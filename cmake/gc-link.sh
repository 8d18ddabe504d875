#!/usr/bin/env bash
# gc-link.sh LD OBJDUMP LINK-COMMAND...: runs a MinGW link so that --gc-sections also drops the
# unused functions of the static runtime (libstdc++, libgcc), not only the program's own.
#
# ld's default script for PE keeps every input's unwind sections (KEEP of .eh_frame on i686, of
# .pdata and .xdata on x86_64), and through their relocations every function they describe: a
# library object that the program needs for one function brings all of them (libstdc++'s
# old-ABI std::string, needed for std::logic_error, is 20-30 KB of them). ld has no rule that
# keeps a function's unwind section only with the function, so this link runs twice:
#  1. without those KEEPs, only to learn from --print-gc-sections which library functions
#     nothing reaches (its unwind sections are all lost, so its output is thrown away);
#  2. with the default script, except that the unwind sections that describe only such
#     functions are discarded, and the remaining ones are kept by name.
# Then every function whose unwind section was discarded must have been dropped by the
# second link too: if one was not, its unwind section is kept and the link is run again, so
# that no function that ships can lose the tables an exception needs to pass through it. And
# i686's frame table must end where its section ends, so that the unwinder reads all of it.
set -euo pipefail
export LC_ALL=C  # ld's messages are read below
ld=$1 objdump=$2
shift 2

# The link command with its output replaced by OUT: link_to OUT ARGS...
cmd=("$@")
out=
for ((i = 0; i < ${#cmd[@]}; ++i)); do
  if [ "${cmd[i]}" = -o ]; then out=${cmd[i + 1]}; fi
done
[ -n "$out" ] || { echo "gc-link: no -o in the link command" >&2; exit 1; }
link_to() {
  local to=$1 args=() skip=0 a
  shift
  for a in "${cmd[@]}"; do
    if ((skip)); then args+=("$to"); skip=0; continue; fi
    [ "$a" = -o ] && skip=1
    args+=("$a")
  done
  "${args[@]}" "$@"
}

work=$out.gc
rm -rf "$work"
mkdir -p "$work"
"$ld" --verbose | awk '/^==========/ { inside = !inside; next } inside' >"$work/default.x"
grep -q 'KEEP *(\*(\.\(eh_frame\|pdata\)\*))' "$work/default.x" || {
  echo "gc-link: $ld's default script keeps no unwind sections; linking as it is" >&2
  exec "${cmd[@]}"
}

# "removing unused section 'NAME[SYMBOL]' in file 'ARCHIVE(MEMBER)'" -> "ARCHIVE(MEMBER) NAME",
# for archive members only: objects named on the command line (the link-time optimiser's among
# them) keep what ld keeps of them.
removed() {
  sed -n "s/^.*removing unused section '\([^'[]*\)\(\[[^']*\]\)\{0,1\}' in file '\(.*\.a([^)]*)\)'$/\3 \1/p" "$1" | sort -u
}

# 1. What nothing but unwind sections reaches.
sed 's/KEEP *(\*(\(\.\(eh_frame\|pdata\|xdata\)\*\)))/*(\1)/' "$work/default.x" >"$work/pass1.x"
link_to "$work/pass1.exe" -Wl,-T,"$work/pass1.x" -Wl,--print-gc-sections -Wl,--noinhibit-exec \
  2>"$work/pass1.log" >/dev/null || true
rm -f "$work/pass1.exe"
removed "$work/pass1.log" >"$work/dead.txt"
if [ ! -s "$work/dead.txt" ]; then
  # Nothing to drop, or a link that fails anyway: the plain link, and its own messages.
  echo "gc-link: the first link dropped no library function (see $work/pass1.log); linking as it is" >&2
  exec "${cmd[@]}"
fi

# The unwind sections of the archive members that lost functions, with the sections each one
# refers to: "ARCHIVE(MEMBER) SECTION TARGET" (a section without relocations gets TARGET "-").
cut -d' ' -f1 "$work/dead.txt" | sort -u >"$work/members.txt"
sed 's/(.*//' "$work/members.txt" | sort -u | while read -r archive; do
  "$objdump" -r -h "$archive" | awk -v archive="$archive" -v members="$work/members.txt" '
    BEGIN { while ((getline m < members) > 0) wanted[m] = 1 }
    /^[^ ]+:[ ]+file format/ { member = archive "(" $1 ")"; sub(/:\)$/, ")", member); section = ""; next }
    !(member in wanted) { next }
    /^Sections:/ { table = 1; next }
    /^RELOCATION RECORDS FOR \[/ { table = 0; section = $4; sub(/^\[/, "", section); sub(/\]:$/, "", section); next }
    table && $1 ~ /^[0-9]+$/ && $2 ~ /^\.(eh_frame|pdata|xdata)/ { print member " " $2 " -" }
    !table && NF == 3 && $1 ~ /^[0-9a-f]+$/ && section ~ /^\.(eh_frame|pdata|xdata)/ {
      t = $3; sub(/[+-]0x[0-9a-f]+$/, "", t); print member " " section " " t
    }'
done | sort -u >"$work/unwind.txt"

# An unwind section goes when every function it describes is unused, and an .xdata... (the
# tables of x86_64) with its .pdata... of the same name. Sections named in keep.txt stay.
: >"$work/keep.txt"
decide() {
  awk '
    FILENAME == ARGV[1] { dead[$1 " " $2] = 1; next }
    FILENAME == ARGV[2] { keep[$1 " " $2] = 1; next }
    {
      s = $1 " " $2; seen[s] = 1
      if ($3 ~ /^\.text/) { code[s] = 1; if (!((($1 " " $3) in dead))) live[s] = 1 }
      # A symbol rather than a section: only the personality routine of an .xdata is known.
      else if ($3 !~ /^[.-]/ && $2 !~ /^\.xdata/) live[s] = 1
    }
    END {
      for (s in seen) if ((s in code) && !(s in live) && !(s in keep)) gone[s] = 1
      for (s in seen) {
        split(s, f, " ")
        if (f[2] ~ /^\.xdata/) { p = f[1] " .pdata" substr(f[2], 7); if ((p in gone) && !(s in keep)) gone[s] = 1 }
      }
      for (s in seen) print (s in gone ? "drop " : "keep ") s
    }' "$work/dead.txt" "$work/keep.txt" "$work/unwind.txt" | sort
}

# 2. The default script: the members that lose functions are left out of the unwind KEEPs and
# their sections named one by one, kept or discarded. (Left in the KEEP, a section would be kept
# even where a /DISCARD/ names it.) The frame table of i686 is one list, read from crtbegin.o's
# __EH_FRAME_BEGIN__ up to the terminator that crtend.o brings, and what lies beyond that is never
# read: a function described there cannot pass an exception, which then ends in abort(). So
# crtend.o's .eh_frame is kept after the named ones, last, as in the default link.
script() {
  awk -v decisions="$work/decisions.txt" '
    BEGIN {
      last[".eh_frame"] = "*crtend.o"
      while ((getline line < decisions) > 0) {
        split(line, f, " "); member = f[2]; section = f[3]
        # ld names a member as ARCHIVE:MEMBER; the archive by its file name only.
        n = split(member, p, "/"); m = p[n]; sub(/\(/, ":", m); sub(/\)$/, "", m); m = "*" m
        # The KEEP of the default script that takes the section: .pdata$NAME, .pdata.unlikely...
        match(section, /^\.(eh_frame|pdata|xdata)/); kind = substr(section, 1, RLENGTH)
        if (!((kind SUBSEP m) in listed)) { listed[kind, m] = 1; members[kind] = members[kind] " " m }
        if (f[1] == "drop") discard = discard "    " m "(" section ")\n"
        else kept[kind] = kept[kind] "    KEEP(" m "(" section "))\n"
      }
    }
    /^SECTIONS/ { print; getline; print; printf "  /DISCARD/ : {\n%s  }\n", discard; next }
    match($0, /KEEP *\(\*\(\.(eh_frame|pdata|xdata)\*\)\)/) {
      kind = substr($0, RSTART, RLENGTH); sub(/^KEEP *\(\*\(/, "", kind); sub(/\*\)\)$/, "", kind)
      if (kind in members) {
        print "    KEEP(*(EXCLUDE_FILE(" members[kind] (kind in last ? " " last[kind] : "") " ) " kind "*))"
        printf "%s", kept[kind]
        if (kind in last) print "    KEEP(" last[kind] "(" kind "*))"
        next
      }
    }
    { print }' "$work/default.x"
}

# The frame table as the unwinder reads it holds every function: the terminator lies in the last
# .eh_frame of the link, crtend.o's, which ends the section. (x86_64 has no such table.)
frame_table_whole() {
  local end size crtend tail
  end=$("$objdump" -t "$out" | awk '$NF ~ /^_?__FRAME_END__$/ { print $(NF - 1) }')
  [ -n "$end" ] || return 0
  size=$("$objdump" -h "$out" | awk '$2 == ".eh_frame" { print "0x" $3 }')
  crtend=$("${cmd[0]}" -print-file-name=crtend.o)
  tail=$("$objdump" -h "$crtend" | awk '$2 == ".eh_frame" { print "0x" $3 }')
  [ -n "$size" ] && [ -n "$tail" ] && ((end + tail == size))
}

for round in 1 2 3; do
  decide >"$work/decisions.txt"
  script >"$work/pass2.x"
  # Each section to keep is named in the script (as ARCHIVE:MEMBER), as each to discard.
  [ "$(grep -c '^drop ' "$work/decisions.txt")" -eq "$(grep -c '^    \*[^( ][^ ]*(' "$work/pass2.x")" ] &&
    [ "$(grep -c '^keep ' "$work/decisions.txt")" -eq "$(grep -c '^    KEEP(\*[^( ][^ ]*:[^ ]*(' "$work/pass2.x")" ] || {
    echo "gc-link: $work/pass2.x does not name every section decided on" >&2
    exit 1
  }
  link_to "$out" -Wl,-T,"$work/pass2.x" -Wl,--print-gc-sections 2>"$work/pass2.log" || {
    cat "$work/pass2.log" >&2
    exit 1
  }
  grep -v 'removing unused section' "$work/pass2.log" >&2 || true
  # Every function whose unwind section was discarded must be gone as well.
  removed "$work/pass2.log" >"$work/dead2.txt"
  awk 'FILENAME == ARGV[1] { dead[$1 " " $2] = 1; next }
       FILENAME == ARGV[2] { if ($1 == "drop") drop[$2 " " $3] = 1; next }
       ($1 " " $2) in drop && $3 ~ /^\.text/ && !(($1 " " $3) in dead) { print $1, $2 }' \
    "$work/dead2.txt" "$work/decisions.txt" "$work/unwind.txt" | sort -u >"$work/wrong.txt"
  if [ ! -s "$work/wrong.txt" ]; then
    frame_table_whole && exit 0
    echo "gc-link: $out's .eh_frame goes on past the terminator of its frame table (see $work/pass2.x)" >&2
    rm -f "$out"
    exit 1
  fi
  cat "$work/wrong.txt" >>"$work/keep.txt"
done
echo "gc-link: functions still in use lost their unwind sections; see $work/wrong.txt" >&2
rm -f "$out"
exit 1
