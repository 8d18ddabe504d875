#!/usr/bin/env bash
# small-drive.sh up|down DIR LETTER
# up: mounts a 2 MiB tmpfs on DIR and maps the Wine drive LETTER: to it, so that tests can
# fill a disk without filling the machine's. Where mounting is not permitted, DIR stays a
# plain folder holding NOT-A-TMPFS.txt with the reason, and the tests skip with that reason.
# down: unmaps the drive, unmounts and removes DIR.
set -uo pipefail
. "$(dirname "$0")/../../scripts/env.sh"
action=$1 dir=$2 letter=$3
link="$WINEPREFIX/dosdevices/$letter:"

unmount() {
  if mountpoint -q "$dir" 2>/dev/null; then umount "$dir" || umount -l "$dir"; fi
}

case $action in
up)
  unmount  # left over from an interrupted run
  rm -rf "$dir"
  mkdir -p "$dir" "$WINEPREFIX/dosdevices"
  reason=
  if [ "$(id -u)" -ne 0 ]; then
    reason="not running as root, and only root may mount a tmpfs"
  elif ! err=$(mount -t tmpfs -o size=2m,mode=0777 lngpack-small-drive "$dir" 2>&1); then
    reason="mount -t tmpfs was refused: $err"
  fi
  [ -z "$reason" ] || echo "$reason" >"$dir/NOT-A-TMPFS.txt"
  ln -sfn "$dir" "$link"
  echo "drive $letter: -> $dir${reason:+ (no tmpfs: $reason)}"
  ;;
down)
  rm -f "$link"
  unmount
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 up|down DIR LETTER" >&2
  exit 2
  ;;
esac
