#!/usr/bin/env bash
# Builds the door, makes the demo BBS under build/demo-bbs and runs the top list
# for node 1 there, on this terminal: the sysop's local screen shows the report.
# Extra arguments go to the door after the node number (e.g. ./demo.sh 1 for the
# download ranking).
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
root="$(pwd)"
bbs="$root/build/demo-bbs"
rm -rf "$bbs"
demo/make-demo.sh "$root/build/tools/bbsfile" "$bbs"
cd "$bbs"
status=0
DOOR_DRIVE_C="$bbs" KOLTAN='C:\KOLTAN' DOOR_CONSOLE=tty "$root/build/toplist/vellomar" 1 "$@" || status=$?
echo
echo "vellomar ended with exit code $status"
exit "$status"
