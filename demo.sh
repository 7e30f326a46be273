#!/usr/bin/env bash
# Builds the door (only what the demo needs: vellomar and bbsfile), makes the demo
# BBS under build/demo-bbs and runs the top list there, on this terminal: the
# sysop's local screen shows the report.
#
#   ./demo.sh [ARGS]                   node 1, a local logon; ARGS go to the door
#                                      after the node number (1: the download ranking)
#   ./demo.sh telnet [PORT [ARGS]]     node 2, a remote node on COM1: the door waits
#                                      for a telnet caller on 127.0.0.1:PORT (2323)
#                                      and sends the report in UTF-8, for a telnet
#                                      client in a plain terminal
#   ./demo.sh telnet-cp437 [PORT [ARGS]]  the same for a BBS terminal with a PC font
#
# DOOR_CONSOLE=none runs it without the local screen (as in CI).
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh vellomar bbsfile
root="$(pwd)"
bbs="$root/build/demo-bbs"
rm -rf "$bbs"
demo/make-demo.sh "$root/build/tools/bbsfile" "$bbs" >/dev/null
cd "$bbs"
node=1
env=(DOOR_DRIVE_C="$bbs" KOLTAN='C:\KOLTAN' DOOR_CONSOLE="${DOOR_CONSOLE:-tty}")
case "${1:-}" in
  telnet | telnet-cp437)
    mode=$1
    shift
    port=${1:-2323}
    [ $# -gt 0 ] && shift
    node=2
    options=",telnet"
    [ "$mode" = telnet ] && options=",telnet,utf8"
    env+=(DOOR_COM1="listen:127.0.0.1:$port$options")
    echo "Waiting for a caller: telnet 127.0.0.1 $port"
    ;;
esac
status=0
env "${env[@]}" "$root/build/toplist/vellomar" "$node" "$@" || status=$?
echo
echo "vellomar ended with exit code $status"
exit "$status"
