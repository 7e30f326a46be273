#!/usr/bin/env bash
# Builds the demo BBS from the JSON files beside this script.
#
#   demo/make-demo.sh <bbsfile> <target-dir>
#
# The target stands for drive C: of the emulated PC (DOOR_DRIVE_C=<target-dir>):
#   <target>/KOLTAN/CONFIG.1            node 1, a local logon, data in C:\KOLTAN\DATA
#   <target>/KOLTAN/DATA/KOLDOOR.1      the caller on line
#   <target>/KOLTAN/DATA/USERS.DAT      the user file
#   <target>/KOLTAN/DATA/BBS1..4.DAT    node statistics of nodes 1 to 4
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

mkdir -p "$target/KOLTAN/DATA" "$target/KOLTAN/LOGS" "$target/KOLTAN/TEXT"
"$bbsfile" write config "$here/config.json" "$target/KOLTAN/CONFIG.1"
"$bbsfile" write drop "$here/drop.json" "$target/KOLTAN/DATA/KOLDOOR.1"
"$bbsfile" write users "$here/users.json" "$target/KOLTAN/DATA/USERS.DAT"
for n in 1 2 3 4; do
  "$bbsfile" write stats "$here/stats-$n.json" "$target/KOLTAN/DATA/BBS$n.DAT"
done
cp "$here/VELLOMAR.INI" "$target/VELLOMAR.INI"
echo "demo BBS ready in $target"
