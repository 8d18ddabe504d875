#!/usr/bin/env bash
# check-size.sh PATH FILE: fails when FILE, shipped as PATH under dist/, has more bytes than
# scripts/shipped.txt allows it.
set -euo pipefail
path=$1 file=$2
list=$(dirname "$0")/shipped.txt
limit=$(awk -v path="$path" '$1 == path { print $4 }' "$list")
[ -n "$limit" ] || { echo "$path is not in $list" >&2; exit 1; }
size=$(stat -c %s "$file")
if [ "$limit" != - ] && [ "$size" -gt "$limit" ]; then
  echo "$path: $size bytes, more than $limit" >&2
  exit 1
fi
echo "$path: $size bytes (at most $limit)"
