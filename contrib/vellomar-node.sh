#!/bin/sh
# Starts vellomar for one caller on standard input and output, as a BBS's door
# line or inetd does:
#
#   vellomar-node.sh NODE [1|QUICK]
#
# The door reads VELLOMAR.INI from its current directory, so the line changes to
# the directory that holds it first. The sysop's lines (DOOR_CONSOLE=none) go to a
# log file, not to the caller's connection.
BBS=/srv/bbs
cd "$BBS" || exit 1
exec env KOLTAN='C:\KOLTAN' DOOR_DRIVE_C="$BBS" DOOR_COM1='stdio,telnet' DOOR_CONSOLE=none \
  /usr/local/bin/vellomar "$@" 2>>"$BBS/KOLTAN/LOGS/vellomar.log"
