#!/usr/bin/env python3
# Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from the
# small texts and records below; run again after changing them. The inputs follow
# each target's own layout (see the comment at the top of its source).
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def seeds(target, items):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    for name, data in items.items():
        if isinstance(data, str):
            data = data.encode("latin-1")
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)


def text(s, width):
    """A Pascal string: length byte and `width` characters."""
    b = s.encode("latin-1")
    return bytes([len(b)]) + b.ljust(width, b"\0")[:width]


def put(rec, at, data):
    rec[at:at + len(data)] = data


ESC = "\x1b"
BURST = "\x00\xff"  # ends a burst of the caller's bytes

seeds("expand_codes_fuzz", {
    "colours": "@X1FHello @X07there @x4Eyou" + "\0" * 11,
    "mci": "@USERNAME@ from @LOCATION@, @TIMELEFT@ min, node @NODE@ @BOARDNAME@" + "\0" * 11,
    "align": "@USERNAME:20@|@CALLS:5@|@SECURITY:A@|:B" + "\0" * 11,
    "acting": "@CLS@@PAUSEOFF@one@DELAY:10@@PAUSEON@@PAUSE@@GOTOXY:5,5@@MCI1@" + "\0" * 10 + "\x01",
    "hangup": "bye @HANGUP@ after" + "\0" * 11,
})

seeds("ansi_interpreter_fuzz", {
    "colours": ESC + "[1;33;44mYellow" + ESC + "[0m grey" + ESC + "[5;7mrev" + "\0\0\0\0",
    "cursor": ESC + "[2J" + ESC + "[10;20Hhere" + ESC + "[s" + ESC + "[5A" + ESC + "[3C" + ESC + "[u" + ESC + "[K" + "\0\0\0\0",
    "lines": "one\r\ntwo\r\n\x08\x08\x07\tthree" + ESC + "[25;80H" + "x" * 3 + "\0\0\0\0",
})

seeds("telnet_fuzz", {
    "negotiate": "\xff\xfd\x00\xff\xfb\x00\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03okay",
    "refuse": "\xff\xfd\x18\xff\xfb\x01\xff\xfb\x1f\xff\xfe\x00data\r\x00\r\n",
    "subneg": "\xff\xfa\x18\x00xterm\xff\xf0\xff\xff\xff\xf1\xff\xf4text",
})

seeds("tty_key_input_fuzz", {
    "arrows": ESC + "[A" + ESC + "[B" + ESC + "OP" + ESC + "[11~" + ESC + "[1;2P",
    "alt": ESC + "x" + ESC + ESC + "OP" + "\x1c1\x1c!\x1ca\x1c" + ESC + "1",
    "utf8": "\xc3\xa9\r\x7f\x08" + ESC + "[99~a",
})

seeds("get_key_fuzz", {
    "arrows": "\x00" + ESC + "[A" + ESC + "[B" + BURST + ESC + "[C" + ESC + "[D",
    "split": "\x01" + ESC + BURST + "[" + BURST + "A" + BURST + "x",
    "lone_esc": "\x00" + ESC + BURST + BURST + BURST + "y" + ESC + "O",
})

seeds("sample_door_fuzz", {
    "visit": "\x00Bob\r" + BURST + "Y" + BURST + "\r" + BURST + "\r\r\rn" + BURST + "T" + BURST + "Q",
    "plain": "\x03" + ESC + "[A" + "Zed\r" + BURST + "N\r" + BURST + "W" + BURST + "S" + BURST + "ns",
    "hangup": "\x01" + "long name " * 10 + "\r" + BURST,
    "telnet": "\x05\xff\xfd\x01\xff\xfb\x03\xff\xfd\x18Tel\r\n" + BURST + "\xff\xfb\x1fy" + BURST + "\r\n" + BURST + "q",
})

# The BBS's records at their offsets.
cfg = bytearray(10000)
put(cfg, 0, text("Seed Board", 30))
put(cfg, 31, text("The Sysop", 30))
cfg[856] = 2
cfg[857] = 1
put(cfg, 858, struct.pack("<i", 38400))
cfg[862:865] = b"N\x08\x01"
put(cfg, 938, text("ATH0", 143))
put(cfg, 2313, text("Macro @USERNAME@", 65))
cfg[5317] = 1
drop = bytearray(1453)
put(drop, 0, text("Zed Tester", 30))
put(drop, 31, text("Testville", 30))
put(drop, 202, text("A1", 3))
drop[210] = 24
put(drop, 368, struct.pack("<i", 3600))
drop[400] = 1
put(drop, 761, text("ANS", 3))
drop[1118] = 1
local = bytearray(cfg)
put(local, 858, struct.pack("<i", 0))
sx = bytearray(cfg)
sx[1538] = 1  # UseSxDoor
seeds("bbs_records_fuzz", {
    "remote": bytes(cfg) + bytes(drop),
    "local": bytes(local) + bytes(drop),
    "sxdoor": bytes(sx) + bytes(drop) + bytes(drop[:700]),
    "short_drop": bytes(cfg) + bytes(drop[:300]),
})


def user(handle, location, up_bytes, up_files, down_bytes, down_files, calls, hidden=0):
    rec = bytearray(1000)
    put(rec, 0, text(handle, 30))
    put(rec, 31, text(location, 30))
    put(rec, 215, struct.pack("<i", calls))
    put(rec, 291, struct.pack("<iiii", up_bytes, up_files, down_bytes, down_files))
    rec[403] = hidden
    return bytes(rec)


seeds("user_file_fuzz", {
    "three": user("Zap", "Neutral Zone", 1234567, 12, 50, 1, 3)
    + user("Sysop", "Board", 2147483647, 9, 9, 9, 9, 1)
    + user("Later @X1FZap", "@USERNAME@", 1234567, 4, 0, 0, 8),
    "trailing": user("One", "Place", 5, 1, 7, 2, 1) + b"\x05Piece",
    "negative": user("Minus", "Below", -5, -1, -2147483648, 0, -7),
})


def stats(calls, up_files, down_files, up_bytes, down_bytes):
    rec = bytearray(b"\x5a" * 350)
    put(rec, 286, struct.pack("<iiiii", calls, up_files, down_files, up_bytes, down_bytes))
    return bytes(rec)


seeds("node_stats_fuzz", {
    "two": b"\x02" + stats(100, 10, 20, 1000, 2000) + stats(100, 1, 2, 3, 4),
    "wrap": b"\x03" + stats(2147483647, 1, 1, 2147483647, 1) * 2 + stats(5, 5, 5, 5, 5),
    "short": b"\x02" + stats(1, 2, 3, 4, 5) + stats(1, 1, 1, 1, 1)[:100],
})

seeds("colour_file_fuzz", {
    "full": "@X1F\r\n@X1E\r\n@X1D\r\n@X0F\r\n@X0B\r\n@X0C\r\n@X0A\r\n@X0E\r\n@X0D\r\n",
    "comments": "; the frame\r\n@X4F\r\n\r\n;\r\n@X70toolong\r\n",
    "ctrlz": "@X0F\r\n\x1a@X0E\r\n",
})

seeds("string_table_fuzz", {
    "full": "\xc8" + "\n".join(chr(len("Entry %d" % k)) + "Entry %d" % k for k in range(1, 11)),
    "codes": "\x96" + "\n".join(chr(len(s)) + s for s in ["@X0F@USERNAME@", "@PAUSE@", "\xff" + "x" * 10, "@X1F:A@X0E"]),
    "short": "\xca" + "\x05Entry",
})

seeds("events_fuzz", {
    "day": "; events\r\n04:00 RESET\r\n10:05 BEEP 3\r\n23:30 TYPE EVENT.ANS\r\n12:00 ONHOOK OFFHOOK\r\n"
           + "\0\0\x05\x0a\x00\0\0\x0a\x00",
    "words": "10:01 RESET LOGOFF\r\n10:01 RUNDOOR arg_that_is_much_longer_than_thirty_chars\r\n"
             "99:99 BAD\r\n\r\n10:02\r\n" + "\x00\x00\x00\x00\x01\x00\x00\x0a\x00",
    "late": "00:00 BEEP 32767\r\n23:59 CDPLAY disc\r\n23:58 RUN X TYPE\r\n" + "\x00\x3b\x3b\x17\x00",
})

seeds("conferences_fuzz", {
    "list": "; conferences\r\nCONFERENCE   1   Main_Board  F:\\\\\r\nCONFERENCE   2   Files       F:\r\n\r\n"
            "CONFERENCE   3   After_Empty F:\\\\\r\n\\x"
            "CONF_FILEPATH 3 C:\\\\FILES\r\nconf_filepath 300 D:\\\\MORE\r\n; CONF_FILEPATH 99\r\n\x01",
    "second": "CONFERENCE   2   Two F:\r\n\\xCONF_FILEPATH 9 X\r\n\x02",
    "zero": "CONFERENCE   0   Zero_Conf   F:\r\n\\x\x00",
})

seeds("conference_order_fuzz", {
    "order": "CONFERENCE 5\r\nCONFERENCE 0\r\nconference 2\r\nCONFERENCE 9\r\n\r\nCONFERENCE 7\r\n\x09",
    "missing": "CONFERENCE 1\r\nOTHER 3\r\n\x03",
})

seeds("wordwrap_fuzz", {
    "table": "teh the\r\nbrb be_right_back\r\nhi\r\n\\xhello teh world brb " + "word " * 20 + "\r\x01",
    "long": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa x_" + "y" * 40 + "\r\n\\x" + "a" * 70 + "aaa\x08\x08 \r\x00",
})

seeds("display_file_fuzz", {
    "pcb": "@X0FNEWS LINE ONE\r\n@X0E@USERNAME@\r\n" + "line\r\n" * 30 + "@PAUSE@end\r\n\\x" + "\r" + BURST + "n" + BURST + "\r\x00\x00",
    "ansi": ESC + "[2J" + ESC + "[1;31mred\r\n" + "\\x" + "s" + "\x01\x01",
})

seeds("bbsfile_fuzz", {
    "record": bytes(cfg[:1500]),
    "json_drop": '{"Handle": "Zed", "TimeLeft": 3600, "Graphics": "ANS", "LocalOnly": true}',
    "json_strings": '{"1": "@X0FHello", "200": "last", "71": "PAUSE"}',
})

seeds("print_codes_fuzz", {
    "colours": "\x00\x00@X1FStatus @X4Eline@X07 and more" + "\\" + "x@CLS@after",
    "bad": "\x00\x00@XG1bad digit @X@x0Fsmall" + "x" * 90,
})

seeds("split_chat_fuzz", {
    "typing": "\x00hello sysop\r" + BURST + "a long line " * 8 + "\r" + BURST + "back\x08\x08\x08\r",
    "codes": "\x01@HANGUP@ @CLS@ @X4F" + BURST + ("line\r" * 14),
})

def lines(*items):
    return "".join(str(i) + "\r\n" for i in items)


# The first byte chooses the file: 0 DOOR32.SYS, 1 DOOR.SYS, 2 DORINFO1.DEF, 3 by
# content; 128 and more: DOOR.INI beside a good DORINFO1.DEF.
DOORSYS = ["COM1:", 38400, 8, 1, 38400, "Y", "N", "Y", "Y", "Joe Caller", "Springfield", "555-1234",
           "555-9876", "PW", 110, 7, "12/24/26", 3540, 59, "GR", 23, "N", "1,2", 1, "12/31/99", 17, "Z", 10,
           20, 0, 9999, "01/01/70", "C:\\BBS", "C:\\GEN", "Big Sysop", "JoeC", "00:00", "Y", "N", "Y", 7, 0,
           "12/20/26", "14:05", "09:00", 999, 0, 100, 200, "comment", 5, 33]
seeds("foreign_drop_fuzz", {
    "door32-local": "\x00" + lines(0, 0, 0, "Other BBS", 1, "Jane Caller", "Janey", 50, 45, 1, 3),
    "door32-telnet": "\x00" + lines(2, 7, 115200, "Other BBS", 1, "Jane Caller", "Janey", 50, 45, 1, 3),
    "doorsys-52": "\x01" + lines(*DOORSYS),
    "doorsys-20-local": "\x01" + lines("COM0:", *DOORSYS[1:20]),
    "dorinfo": "\x02" + lines("Riverside", "Sam", "Sysop", "COM0", "0 BAUD,N,8,1", 0, "Ann", "Local",
                              "Hometown", 1, 30, 25, -1),
    "dorinfo-remote": "\x02" + lines("Riverside", "Sam", "Sysop", "COM2", "19200 BAUD,E,7,1", 0, "Ann", "",
                                     "Hometown", 2, 30, 25),
    "by-content": "\x03" + lines(*DOORSYS[:21]) + "\x1a",
    "ini": "\x80" + "; settings\r\n[door]\r\nLanguage = 2\r\nStatusLine = off\r\nMacro1 = @X0FHi @USERNAME@\r\n"
           "ScreenLines = 50\r\nCommDriver = FOSSIL\r\nSysopName = The Sysop\r\n",
})


def tab_record(number, alias, location, misc, logons, ulb, uls, dlb, dls):
    """One record of Synchronet's user.tab: 68 fields, tabs to byte 999, a line feed."""
    f = [""] * 68
    f[0], f[1], f[9], f[16], f[32] = str(number), alias, location, "%x" % misc, str(logons)
    f[42], f[43], f[44], f[45] = str(ulb), str(uls), str(dlb), str(dls)
    line = "\t".join(f) + "\t"
    return (line.ljust(999, "\t") + "\n")[:1000]


# The first byte: bit 0 the download ranking, bit 1 the rest also as the month file.
TAB = (tab_record(1, "Sysop", "Home", 0, 500, 130000, 12, 7, 1)
       + tab_record(2, "Deleted", "Gone", 0x1, 1, 9000000, 9, 0, 0)
       + tab_record(3, "Quiet", "Hidden", 0x400, 1, 7000000, 9, 0, 0)
       + tab_record(4, "M\xc3\xbcnchen", "\x81ber", 0x40, 1, 5, 1, 0x7fffffff, 3)
       + tab_record(5, "Hex", "Figures", 0, 1, "0x1F", 2, "18446744073709551615", 1))
seeds("user_tab_fuzz", {
    "users": "\x00" + TAB,
    "users-down": "\x01" + TAB,
    "damaged-month": "\x02" + TAB,
    "cut-record": "\x00" + TAB[:1500],
    "month-file-like": "\x02VELLOMAR MONTH 1\nMONTH 2027-01\n1\tSysop\t1\t1\t1\t1\nEND 1 0000000000000000\n",
})
