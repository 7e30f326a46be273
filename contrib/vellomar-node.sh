#!/bin/sh
# Starts vellomar for one caller on standard input and output, as a BBS's door
# line or inetd does:
#
#   vellomar-node.sh NODE [1|QUICK]
#
# The door reads VELLOMAR.INI from its current directory, so the line changes to
# the directory that holds it first. The sysop's lines (DOOR_CONSOLE=none) go to a
# log file, not to the caller's connection; its directory is made when missing.
# What stops the door before it starts is said on the caller's line (and on
# standard error), since under inetd nobody reads this script's standard error.
BBS=/srv/bbs
LOGS="$BBS/KOLTAN/LOGS"
refuse() {
  printf 'vellomar-node.sh: %s\r\n' "$1"
  printf 'vellomar-node.sh: %s\n' "$1" >&2
  exit 1
}
cd "$BBS" 2>/dev/null || refuse "the BBS directory $BBS is not there"
mkdir -p "$LOGS" 2>/dev/null || refuse "cannot make the log directory $LOGS"
(: >>"$LOGS/vellomar.log") 2>/dev/null || refuse "cannot write the log $LOGS/vellomar.log"
exec env KOLTAN='C:\KOLTAN' DOOR_DRIVE_C="$BBS" DOOR_COM1='stdio,telnet' DOOR_CONSOLE=none \
  /usr/local/bin/vellomar "$@" 2>>"$LOGS/vellomar.log"
