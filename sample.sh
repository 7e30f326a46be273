#!/usr/bin/env bash
# Builds the door framework's sample door (only what it needs: sampledoor and
# bbsfile), makes the demo BBS under build/demo-bbs and runs the sample door
# there, on this terminal: the sysop's local screen with the status line, and the
# sysop's keys.
#
#   ./sample.sh                    node 1, a local logon: you are the caller and the sysop
#   ./sample.sh telnet [PORT]      node 2 with a caller on COM1: the door waits for a
#                                  telnet caller on 127.0.0.1:PORT (2323; telnet
#                                  127.0.0.1 2323 in another terminal), in UTF-8 for a
#                                  telnet client in a plain terminal; Esc gives up the wait
#   ./sample.sh telnet-cp437 [PORT]  the same for a BBS terminal with a PC font
#
# DOOR_CONSOLE=none runs it without the local screen.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh sampledoor bbsfile
root="$(pwd)"
bbs="$root/build/demo-bbs"
rm -rf "$bbs"
demo/make-demo.sh "$root/build/tools/bbsfile" "$bbs" >/dev/null
cd "$bbs"
node=1
env=(DOOR_DRIVE_C="$bbs" KOLTAN='C:\KOLTAN' DOOR_CONSOLE="${DOOR_CONSOLE:-tty}")
case "${1:-}" in
  telnet | telnet-cp437)
    node=2
    options=",telnet"
    [ "$1" = telnet ] && options=",telnet,utf8"
    env+=(DOOR_COM1="listen:127.0.0.1:${2:-2323}$options")
    echo "Waiting for a caller: telnet 127.0.0.1 ${2:-2323}"
    ;;
esac
status=0
env "${env[@]}" "$root/build/sampledoor/sampledoor" "$node" || status=$?
echo
echo "sampledoor ended with exit code $status"
exit "$status"
