#!/usr/bin/env bash
# Builds the demo BBS from the files beside this script.
#
#   demo/make-demo.sh <bbsfile> <target-dir>
#
# The target stands for drive C: of the emulated PC (DOOR_DRIVE_C=<target-dir>):
#   <target>/KOLTAN/CONFIG.1            node 1, a local logon, data in C:\KOLTAN\DATA
#   <target>/KOLTAN/CONFIG.2            node 2, the same BBS with a caller on COM1
#                                       (UART, 38400 bps), for a caller over telnet
#   <target>/KOLTAN/DATA/KOLDOOR.1, .2  the caller on line on each node; the door
#                                       started now (DoorStartTime is this moment)
#   <target>/KOLTAN/DATA/USERS.DAT      the user file
#   <target>/KOLTAN/DATA/BBS1..4.DAT    node statistics of nodes 1 to 4
#   <target>/KOLTAN/STRS1.1, STRS1.2    the string table (prompts, time warning)
#   <target>/KOLTAN/TEXT/               the BBS's screens: DOORALL, NEWS, NOTIME, LOGOFF,
#                                       the chats' CHATSTAR, CHATSTA1, CHATEND, SPLIT
#   <target>/KOLTAN/WORDWRAP.CFG        the line chat's typing shortcuts
#   <target>/KOLTAN/LOGS/               capture files and activity logs
#   <target>/VELLOMAR.INI               the colours; run the door from <target>
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <bbsfile> <target-dir>" >&2
  exit 1
fi
bbsfile=$1
target=$2
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$target/KOLTAN/DATA" "$target/KOLTAN/LOGS" "$target/KOLTAN/TEXT"
now="$(date +%H:%M:%S)"
sed "s/\"DoorStartTime\": \"[0-9:]*\"/\"DoorStartTime\": \"$now\"/" "$here/drop.json" > "$work/drop-1.json"
sed -e 's/"LocalOnly": true/"LocalOnly": false/' -e 's/"DropNode": 1/"DropNode": 2/' \
    -e 's/"BaudStr": "Local logon"/"BaudStr": "38400 telnet"/' "$work/drop-1.json" > "$work/drop-2.json"
sed 's/"ConnectSpeed": 0/"ConnectSpeed": 38400/' "$here/config.json" > "$work/config-2.json"

"$bbsfile" write config "$here/config.json" "$target/KOLTAN/CONFIG.1"
"$bbsfile" write config "$work/config-2.json" "$target/KOLTAN/CONFIG.2"
"$bbsfile" write drop "$work/drop-1.json" "$target/KOLTAN/DATA/KOLDOOR.1"
"$bbsfile" write drop "$work/drop-2.json" "$target/KOLTAN/DATA/KOLDOOR.2"
"$bbsfile" write users "$here/users.json" "$target/KOLTAN/DATA/USERS.DAT"
for n in 1 2 3 4; do
  "$bbsfile" write stats "$here/stats-$n.json" "$target/KOLTAN/DATA/BBS$n.DAT"
done
"$bbsfile" write strings "$here/strings.json" "$target/KOLTAN/STRS1.1"
cp "$target/KOLTAN/STRS1.1" "$target/KOLTAN/STRS1.2"
# The BBS's text files end their lines with CR LF.
for f in "$here"/text/*; do
  sed 's/$/\r/' "$f" > "$target/KOLTAN/TEXT/$(basename "$f")"
done
sed 's/$/\r/' "$here/WORDWRAP.CFG" > "$target/KOLTAN/WORDWRAP.CFG"
cp "$here/VELLOMAR.INI" "$target/VELLOMAR.INI"
echo "demo BBS ready in $target"
