#!/usr/bin/env bash
# small-drive.sh up|down DIR LETTER [rw|ro|speller]
# up: mounts a 2 MiB tmpfs on DIR and maps the Wine drive LETTER: to it, so that tests can
# fill a disk without filling the machine's. With ro, the drive holds member.txt and new.pck
# and is then made read-only: a destination that no one may change, not even root, whom
# Wine lets write over the read-only attribute. With speller, the drive has 8 MiB, room for
# a stand-in mail client, and its folder ReadOnly\Speller is a read-only tmpfs of its own: a
# client folder whose dictionaries cannot be written. Where mounting is not permitted, DIR
# stays a plain folder holding NOT-A-TMPFS.txt with the reason, and the tests skip with that
# reason.
# down: unmaps the drive, unmounts and removes DIR.
set -uo pipefail
. "$(dirname "$0")/../../scripts/env.sh"
action=$1 dir=$2 letter=$3 kind=${4:-rw}
link="$WINEPREFIX/dosdevices/$letter:"
inner="$dir/ReadOnly/Speller"
size=2m
[ "$kind" = speller ] && size=8m

unmount() {
  if mountpoint -q "$1" 2>/dev/null; then umount "$1" || umount -l "$1"; fi
}

case $action in
up)
  # Left over from an interrupted run.
  unmount "$inner"
  unmount "$dir"
  rm -rf "$dir"
  mkdir -p "$dir" "$WINEPREFIX/dosdevices"
  reason=
  if [ "$(id -u)" -ne 0 ]; then
    reason="not running as root, and only root may mount a tmpfs"
  elif ! err=$(mount -t tmpfs -o size=$size,mode=0777 lngpack-small-drive "$dir" 2>&1); then
    reason="mount -t tmpfs was refused: $err"
  fi
  if [ -n "$reason" ]; then
    echo "$reason" >"$dir/NOT-A-TMPFS.txt"
  elif [ "$kind" = ro ]; then
    echo "read-only content" >"$dir/member.txt"
    echo "read-only content" >"$dir/new.pck"
    mount -o remount,ro "$dir" || echo "mount -o remount,ro was refused" >"$dir/NOT-A-TMPFS.txt"
  elif [ "$kind" = speller ]; then
    mkdir -p "$inner"
    if ! err=$(mount -t tmpfs -o size=1m,mode=0777 lngpack-small-drive "$inner" 2>&1 &&
      mount -o remount,ro "$inner" 2>&1); then
      echo "no read-only Speller folder: $err" >"$dir/NOT-A-TMPFS.txt"
    fi
  fi
  ln -sfn "$dir" "$link"
  echo "drive $letter: -> $dir${reason:+ (no tmpfs: $reason)}"
  ;;
down)
  rm -f "$link"
  unmount "$inner"
  unmount "$dir"
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 up|down DIR LETTER [rw|ro|speller]" >&2
  exit 2
  ;;
esac
