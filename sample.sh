#!/usr/bin/env bash
# Builds the door framework, makes the demo BBS under build/demo-bbs and runs the
# sample door there, on this terminal: the sysop's local screen with the status
# line, and the sysop's keys.
#
#   ./sample.sh           node 1, a local logon: you are the caller and the sysop
#   ./sample.sh telnet    node 2 with a caller on COM1: the door waits for a telnet
#                         caller on 127.0.0.1:2323 (telnet 127.0.0.1 2323 in another
#                         terminal); Esc gives up the wait
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
root="$(pwd)"
bbs="$root/build/demo-bbs"
rm -rf "$bbs"
demo/make-demo.sh "$root/build/tools/bbsfile" "$bbs" >/dev/null
cd "$bbs"
node=1
env=(DOOR_DRIVE_C="$bbs" KOLTAN='C:\KOLTAN' DOOR_CONSOLE=tty)
if [ "${1:-}" = "telnet" ]; then
  node=2
  env+=(DOOR_COM1="listen:127.0.0.1:${2:-2323},telnet")
  echo "Waiting for a caller: telnet 127.0.0.1 ${2:-2323}"
fi
status=0
env "${env[@]}" "$root/build/sampledoor/sampledoor" "$node" || status=$?
echo
echo "sampledoor ended with exit code $status"
exit "$status"
