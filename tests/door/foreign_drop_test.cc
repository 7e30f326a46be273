// The drop files of other BBSes, read from fixtures written line by line after
// the published layouts and after what the BBSes sysops run write into them:
// every field the door takes, the short forms, the odd fields that are read
// all the same, and the files that are refused with the line and the reason.
#include "door/foreign_drop.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vellomar {

namespace {

// The line end follows the last line too, so {"a", "b"} gives "a\r\nb\r\n". A test that needs a
// last line without an end has to cut it off afterwards.
std::string Join(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string out;
  for (const std::string& l : lines) out += l + end;
  return out;
}

// DOOR32.SYS: comm type, handle, speed, BBS, record, real name, alias, security,
// minutes, emulation, node.
std::vector<std::string> Door32Lines() {
  // Line n of the layout is element n - 1, and the variants below replace lines by that number, so
  // the order must hold. The numbers all differ, so a field taken from the wrong line shows up as
  // a wrong value.
  return {"2", "7", "115200", "Mystic BBS v1.12", "42", "Jane Caller", "Janey", "50", "45", "1", "3"};
}

// DOOR.SYS, the 52-line form.
std::vector<std::string> DoorSysLines() {
  return {
      "COM2:",            // 1 port
      "38400",            // 2 speed
      "8",                // 3 data bits
      "4",                // 4 node
      "115200",           // 5 the port's locked speed
      "Y",                // 6 screen on
      "N",                // 7 printer
      "Y",                // 8 page bell
      "Y",                // 9 caller alarm
      "Joe Caller",       // 10 name
      "Springfield, IL",  // 11 location
      "555-1234",         // 12 home phone
      "555-9876",         // 13 data phone
      "SECRET",           // 14 password
      "110",              // 15 security
      "77",               // 16 times on
      "12/24/26",         // 17 last date on
      "3540",             // 18 seconds left
      "59",               // 19 minutes left
      "GR",               // 20 graphics
      "23",               // 21 page length
      "N",                // 22 expert
      "1,2,3",            // 23 conferences
      "1",                // 24 conference
      "12/31/99",         // 25 expiration
      "17",               // 26 record number
      "Z",                // 27 protocol
      "10",               // 28 uploads
      "20",               // 29 downloads
      "0",                // 30 K today
      "9999",             // 31 K allowed
      "01/01/70",         // 32 birthday
      "C:\\BBS\\MAIN",    // 33 main directory
      "C:\\BBS\\GEN",     // 34 GEN directory
      "Big Sysop",        // 35 the sysop
      "JoeC",             // 36 alias
      "00:00",            // 37 event
      "Y",                // 38 error correcting
      "N",                // 39 ANSI and NG
      "Y",                // 40 record locking
      "7",                // 41 default colour
      "0",                // 42 time credits
      "12/20/26",         // 43 new files scan
      "14:05",            // 44 time of this call
      "09:00",            // 45 time of last call
      "999",              // 46 files a day
      "0",                // 47 files today
      "100",              // 48 K uploaded
      "200",              // 49 K downloaded
      "A comment",        // 50 comment
      "5",                // 51 doors opened
      "33",               // 52 messages left
  };
}

// DORINFO1.DEF: BBS, sysop's first and last name, port, speed line, network,
// caller's first and last name, location, graphics, security, minutes, FOSSIL.
std::vector<std::string> DorInfoLines() {
  // A local logon: port COM0 and speed 0. The layout has no alias and no node line, so the tests
  // expect the alias from the caller's name and the node from the file's name. The last line, -1,
  // counts as a set flag.
  return {"Riverside BBS", "Sam", "Sysop", "COM0", "0 BAUD,N,8,1", "0", "Ann", "Local", "Hometown",
          "1", "30", "25", "-1"};
}

// The base list read whole. Minutes become seconds (45 gives 2700), and the values the layout has
// no line for, the port and the page length, get fixed ones.
TEST(ForeignDropTest, Door32SysFields) {
  ForeignDrop d;
  std::string error;
  // ASSERT rather than EXPECT: after a failed parse the fields hold nothing worth comparing, and
  // the parser's own message tells why. The directories before the name must not hinder
  // recognising the file.
  ASSERT_TRUE(ParseForeignDrop("/bbs/node3/DOOR32.SYS", Join(Door32Lines()), &d, &error)) << error;
  EXPECT_EQ(d.kind, DropKind::kDoor32Sys);
  EXPECT_EQ(d.comm_type, 2);
  EXPECT_EQ(d.handle, 7);
  // DOOR32.SYS names no port; a remote caller is put on port 1. The local variant below expects 0.
  EXPECT_EQ(d.com_port, 1);
  EXPECT_EQ(d.speed, 115200);
  EXPECT_EQ(d.board_name, "Mystic BBS v1.12");
  EXPECT_EQ(d.real_name, "Jane Caller");
  EXPECT_EQ(d.alias, "Janey");
  EXPECT_EQ(d.security, 50);
  EXPECT_EQ(d.seconds_left, 45 * 60);
  EXPECT_TRUE(d.ansi);
  EXPECT_EQ(d.node, 3);
  // 0 stands for "the file gives no page length", which leaves the door to use its own.
  EXPECT_EQ(d.page_length, 0);
}

TEST(ForeignDropTest, DoorSysFields) {
  ForeignDrop d;
  std::string error;
  ASSERT_TRUE(ParseForeignDrop("door.sys", Join(DoorSysLines()), &d, &error)) << error;
  EXPECT_EQ(d.kind, DropKind::kDoorSys);
  EXPECT_EQ(d.comm_type, 1);
  EXPECT_EQ(d.com_port, 2);
  EXPECT_EQ(d.speed, 38400);
  EXPECT_EQ(d.data_bits, 8);
  EXPECT_EQ(d.node, 4);
  EXPECT_EQ(d.real_name, "Joe Caller");
  EXPECT_EQ(d.alias, "JoeC");
  EXPECT_EQ(d.location, "Springfield, IL");
  EXPECT_EQ(d.phone, "555-1234");
  EXPECT_EQ(d.password, "SECRET");
  EXPECT_EQ(d.security, 110);
  EXPECT_EQ(d.calls, 77);
  EXPECT_EQ(d.last_date_on, "12/24/26");
  EXPECT_EQ(d.seconds_left, 3540);
  EXPECT_TRUE(d.ansi);
  EXPECT_EQ(d.page_length, 23);
  EXPECT_EQ(d.sysop_name, "Big Sysop");
}

// First and last name come on separate lines and are joined with one blank. The file is recognised
// by the last part of a path with backslashes.
TEST(ForeignDropTest, DorInfoFields) {
  ForeignDrop d;
  std::string error;
  ASSERT_TRUE(ParseForeignDrop("C:\\BBS\\DORINFO1.DEF", Join(DorInfoLines()), &d, &error)) << error;
  EXPECT_EQ(d.kind, DropKind::kDorInfo);
  EXPECT_EQ(d.board_name, "Riverside BBS");
  EXPECT_EQ(d.sysop_name, "Sam Sysop");
  EXPECT_EQ(d.comm_type, 0);
  EXPECT_EQ(d.com_port, 0);
  EXPECT_EQ(d.speed, 0);
  EXPECT_EQ(d.real_name, "Ann Local");
  EXPECT_EQ(d.alias, "Ann Local");
  EXPECT_EQ(d.location, "Hometown");
  EXPECT_TRUE(d.ansi);
  EXPECT_EQ(d.security, 30);
  EXPECT_EQ(d.seconds_left, 25 * 60);
  EXPECT_TRUE(d.fossil);
  // Taken from the digit in DORINFO1.DEF, since no line of the file holds a node.
  EXPECT_EQ(d.node, 1);
}

// Variants of the three files: what changes, and what the door then reads.
struct Variant {
  // Becomes the last part of the test's name, so it must be unique within the table and made of
  // letters and digits, or GoogleTest rejects it.
  const char* name;
  const char* file_name;
  std::vector<std::string> lines;
  std::string end;  // line end
  // A plain function pointer, so the lambdas in the table cannot capture anything; each check has
  // to work from the parsed result alone.
  void (*check)(const ForeignDrop&);
};

// Counts from 1, as the layouts do: With(Door32Lines(), 1, "0") changes element 0. The list is
// taken by value, so the base stays as it was and calls can be nested to change several lines.
// There is no bounds check: n must lie between 1 and the number of lines.
std::vector<std::string> With(std::vector<std::string> lines, size_t n, const std::string& value) {
  lines[n - 1] = value;
  return lines;
}
std::vector<std::string> FirstLines(std::vector<std::string> lines, size_t n) {
  lines.resize(n);
  return lines;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Variant. Without it a failure would print the parameter as raw bytes.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class ForeignDropVariantTest : public testing::TestWithParam<Variant> {};

// Runs once for each row of kVariants. The result starts fresh each time, so a field that a short
// form leaves out shows its default and not a value from the row before.
TEST_P(ForeignDropVariantTest, Reads) {
  const Variant& v = GetParam();
  ForeignDrop d;
  std::string error;
  ASSERT_TRUE(ParseForeignDrop(v.file_name, Join(v.lines, v.end), &d, &error)) << error;
  // Reached only when the parse succeeded. EXPECT failures inside the lambda still count against
  // the running test.
  v.check(d);
}

// Each row starts from a base list and changes only what it tests, so the other lines stay valid.
// Where a remote caller's speed is 0, as in the telnet row, 38400 is expected instead, which keeps
// it apart from the 0 of a local logon. In the byte order mark row the literal is split before
// "2", because a hex escape takes in every hex digit that follows and "\xBF2" would be read as one
// escape.
const Variant kVariants[] = {
    {"Door32Local", "DOOR32.SYS", With(Door32Lines(), 1, "0"), "\r\n",
     [](const ForeignDrop& d) {
       EXPECT_EQ(d.comm_type, 0);
       EXPECT_EQ(d.speed, 0);
       EXPECT_EQ(d.com_port, 0);
       EXPECT_EQ(d.handle, 7) << "kept for the start, which looks whether it is a socket";
     }},
    {"Door32Serial", "DOOR32.SYS", With(Door32Lines(), 1, "1"), "\r\n",
     [](const ForeignDrop& d) {
       // The handle is reported for a serial line just as for a socket; only the comm type tells
       // the two apart.
       EXPECT_EQ(d.comm_type, 1);
       EXPECT_EQ(d.handle, 7);
     }},
    {"Door32Ascii", "DOOR32.SYS", With(Door32Lines(), 10, "0"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_FALSE(d.ansi); }},
    {"Door32AvatarIsAnsi", "DOOR32.SYS", With(Door32Lines(), 10, "2"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_TRUE(d.ansi); }},
    {"Door32RipIsAnsi", "DOOR32.SYS", With(Door32Lines(), 10, "3"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_TRUE(d.ansi); }},
    {"Door32NoAliasTakesRealName", "DOOR32.SYS", With(Door32Lines(), 7, ""), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.alias, "Jane Caller"); }},
    {"Door32TelnetWithoutSpeed", "DOOR32.SYS", With(Door32Lines(), 3, "0"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.speed, 38400); }},
    {"Door32LinesEndInLf", "DOOR32.SYS", Door32Lines(), "\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.node, 3); }},
    {"Door32BlanksAroundLines", "DOOR32.SYS", With(With(Door32Lines(), 8, "  50 "), 7, " Janey\t"), "\r\n",
     [](const ForeignDrop& d) {
       // Blanks and tabs around a line are dropped before it is used, so "  50 " still passes as a
       // number and the alias has no tab at its end.
       EXPECT_EQ(d.security, 50);
       EXPECT_EQ(d.alias, "Janey");
     }},
    {"Door32ByContent", "DROP.TXT", Door32Lines(), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.kind, DropKind::kDoor32Sys); }},
    {"DoorSysFirst20Lines", "DOOR.SYS", FirstLines(DoorSysLines(), 20), "\r\n",
     [](const ForeignDrop& d) {
       EXPECT_EQ(d.page_length, 0);
       EXPECT_EQ(d.alias, "Joe Caller");
       EXPECT_EQ(d.sysop_name, "");
       EXPECT_EQ(d.seconds_left, 3540);
     }},
    {"DoorSys35LinesHasTheSysop", "DOOR.SYS", FirstLines(DoorSysLines(), 35), "\r\n",
     [](const ForeignDrop& d) {
       // The file stops one line before the alias, so the sysop is read and the alias still falls
       // back to the caller's name. Each later line counts by itself; there is no step from 20
       // lines straight to 52.
       EXPECT_EQ(d.sysop_name, "Big Sysop");
       EXPECT_EQ(d.alias, "Joe Caller");
     }},
    {"DoorSysLocal", "DOOR.SYS", With(DoorSysLines(), 1, "COM0:"), "\r\n",
     [](const ForeignDrop& d) {
       EXPECT_EQ(d.comm_type, 0);
       EXPECT_EQ(d.speed, 0);
     }},
    {"DoorSysNoGraphics", "DOOR.SYS", With(DoorSysLines(), 20, "NG"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_FALSE(d.ansi); }},
    {"DoorSysSevenBit", "DOOR.SYS", With(DoorSysLines(), 20, "7E"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_FALSE(d.ansi); }},
    {"DoorSysGraphicsInSmallLetters", "DOOR.SYS", With(DoorSysLines(), 20, "gr"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_TRUE(d.ansi); }},
    {"DoorSysPortWithoutColon", "DOOR.SYS", With(DoorSysLines(), 1, "COM8"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.com_port, 8); }},
    {"DoorSysSpeedZeroTakesThePortSpeed", "DOOR.SYS", With(DoorSysLines(), 2, "0"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.speed, 115200); }},
    {"DoorSysByContentEndsAtCtrlZ", "CALLINFO", FirstLines(DoorSysLines(), 21), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.kind, DropKind::kDoorSys); }},
    {"DorInfoTwelveLines", "DORINFO1.DEF", FirstLines(DorInfoLines(), 12), "\r\n",
     [](const ForeignDrop& d) { EXPECT_FALSE(d.fossil); }},
    {"DorInfoNodeFromTheName", "DORINFO7.DEF", DorInfoLines(), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.node, 7); }},
    {"DorInfoNodeLetter", "dorinfoc.def", DorInfoLines(), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.node, 12); }},
    {"DorInfoRemote", "DORINFO1.DEF", With(With(DorInfoLines(), 4, "COM1"), 5, "19200 BAUD,E,7,2"), "\r\n",
     [](const ForeignDrop& d) {
       EXPECT_EQ(d.comm_type, 1);
       EXPECT_EQ(d.com_port, 1);
       EXPECT_EQ(d.speed, 19200);
       EXPECT_EQ(d.parity, 'E');
       EXPECT_EQ(d.data_bits, 7);
       EXPECT_EQ(d.stop_bits, 2);
     }},
    {"DorInfoSpeedAlone", "DORINFO1.DEF", With(With(DorInfoLines(), 4, "COM2"), 5, "2400"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.speed, 2400); }},
    {"DorInfoPlain", "DORINFO1.DEF", With(DorInfoLines(), 10, "0"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_FALSE(d.ansi); }},
    {"DorInfoNoLastName", "DORINFO1.DEF", With(DorInfoLines(), 8, ""), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.real_name, "Ann"); }},
    {"DorInfoByContent", "INFO.TXT", DorInfoLines(), "\n",
     [](const ForeignDrop& d) {
       // INFO.TXT matches none of the known names, so the kind has to come from the lines
       // themselves. The name then gives no node either, and 0 says so.
       EXPECT_EQ(d.kind, DropKind::kDorInfo);
       EXPECT_EQ(d.node, 0);
     }},
    // Fields longer than the door's are cut to them; what the door does not
    // use only has to be there.
    {"Door32LongBbsNameIsCut", "DOOR32.SYS", With(Door32Lines(), 4, std::string(31, 'B')), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.board_name, std::string(30, 'B')); }},
    {"Door32LongRealNameIsCut", "DOOR32.SYS", With(Door32Lines(), 6, std::string(40, 'R')), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.real_name, std::string(30, 'R')); }},
    {"Door32NoHandle", "DOOR32.SYS", With(Door32Lines(), 2, "-1"), "\r\n",
     [](const ForeignDrop& d) {
       // -1 is a legal handle meaning that none was given. It does not turn the caller into a
       // local one.
       EXPECT_EQ(d.comm_type, 2);
       EXPECT_EQ(d.handle, -1);
     }},
    {"Door32UnusedRecordLineIsNotRead", "DOOR32.SYS", With(Door32Lines(), 5, "none"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.node, 3); }},
    {"Door32SecurityAboveAByte", "DOOR32.SYS", With(Door32Lines(), 8, "256"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.security, 255); }},
    {"Door32LaterEmulationIsAnsi", "DOOR32.SYS", With(Door32Lines(), 10, "5"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_TRUE(d.ansi); }},
    {"Door32LineOver255IsCut", "DOOR32.SYS", With(Door32Lines(), 7, std::string(300, 'a')), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.alias, std::string(30, 'a')); }},
    {"Door32ByteOrderMark", "DOOR32.SYS", With(Door32Lines(), 1, "\xEF\xBB\xBF" "2"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.comm_type, 2); }},
    {"Door32CrLineEnds", "DOOR32.SYS", Door32Lines(), "\r",
     [](const ForeignDrop& d) { EXPECT_EQ(d.node, 3); }},
    {"DoorSysLongNameIsCut", "DOOR.SYS", With(DoorSysLines(), 10, std::string(31, 'N')), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.real_name, std::string(30, 'N')); }},
    {"DoorSysLongPasswordIsCut", "DOOR.SYS", With(DoorSysLines(), 14, std::string(40, 'p')), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.password, std::string(15, 'p')); }},
    {"DoorSysLongLocationIsCut", "DOOR.SYS", With(DoorSysLines(), 11, "Springfield, Illinois, United States"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.location, "Springfield, Illinois, United"); }},
    {"DoorSysPageLength0IsTheDoorsOwn", "DOOR.SYS", With(DoorSysLines(), 21, "0"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.page_length, 0); }},
    {"DoorSysEmptyPageLengthIsTheDoorsOwn", "DOOR.SYS", With(DoorSysLines(), 21, ""), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.page_length, 0); }},
    {"DoorSysNode0IsNone", "DOOR.SYS", With(DoorSysLines(), 4, "0"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.node, 0); }},
    {"DoorSysUnusedMinutesLineIsNotRead", "DOOR.SYS", With(DoorSysLines(), 19, "n/a"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.seconds_left, 3540); }},
    {"DoorSysUnusedLineOver255IsPassedOver", "DOOR.SYS", With(DoorSysLines(), 50, std::string(300, 'c')), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.sysop_name, "Big Sysop"); }},
    {"DoorSysLongAliasIsCut", "DOOR.SYS", With(DoorSysLines(), 36, std::string(40, 'a')), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.alias, std::string(30, 'a')); }},
    {"DorInfoLongNameIsCut", "DORINFO1.DEF", With(With(DorInfoLines(), 7, std::string(20, 'F')), 8, std::string(20, 'L')),
     "\r\n", [](const ForeignDrop& d) { EXPECT_EQ(d.real_name, std::string(20, 'F') + " " + std::string(9, 'L')); }},
    {"DorInfoOneWordOnBothNameLines", "DORINFO1.DEF", With(With(DorInfoLines(), 7, "Zed"), 8, "Zed"), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.real_name, "Zed"); }},
    {"DorInfoEmptySpeedLine", "DORINFO1.DEF", With(DorInfoLines(), 5, ""), "\r\n",
     [](const ForeignDrop& d) { EXPECT_EQ(d.speed, 0); }},
};

// The rows run as Formats/ForeignDropVariantTest.Reads/Door32Local and so on, so one row can be
// picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Formats, ForeignDropVariantTest, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& i) { return i.param.name; });

// The files as the BBSes that sysops run on Linux write them, line by line.
struct BbsFile {
  // Rows of this type hold a whole file instead of a change to a base list, and add how its bytes
  // are to be read. An empty {} there means the defaults, with no setting by the sysop.
  const char* name;
  const char* file_name;
  std::vector<std::string> lines;
  std::string end;
  DropReading reading;
  void (*check)(const ForeignDrop&);
};

void PrintTo(const BbsFile& f, std::ostream* os) { *os << f.name; }

// A fixture of its own is needed because TestWithParam fixes the parameter's type, and BbsFile
// carries the reading that Variant lacks.
class WhatBbsesWriteTest : public testing::TestWithParam<BbsFile> {};

TEST_P(WhatBbsesWriteTest, IsRead) {
  const BbsFile& f = GetParam();
  ForeignDrop d;
  std::string error;
  // The form with a reading. The other tests call the one without, which suits files whose
  // character set and time unit need no setting.
  ASSERT_TRUE(ParseForeignDrop(f.file_name, Join(f.lines, f.end), f.reading, &d, &error)) << error;
  f.check(d);
}

// DOOR.SYS of 52 lines with the given port, password and dates.
std::vector<std::string> DoorSys52(const std::string& port, const std::string& password, const std::string& page) {
  std::vector<std::string> l = DoorSysLines();
  l[0] = port;
  l[13] = password;
  l[20] = page;
  return l;
}

DropReading Utf8Reading() {
  // Only the character set departs from the defaults, so the time unit is still found as without a
  // setting.
  DropReading r;
  r.utf8 = true;
  return r;
}

DropReading SecondsReading() {
  DropReading r;
  r.door32_time = DropReading::TimeUnit::kSeconds;
  return r;
}

const BbsFile kBbsFiles[] = {
    // A socket door: the BBS's end of a loopback connection to itself, its name
    // and version in line 4 (39 characters), LF line ends.
    {"SynchronetDoor32", "DOOR32.SYS",
     {"2", "6", "38400", "Synchronet BBS for Linux  Version 3.22a", "3", "Ann Caller", "Annie", "60", "253", "1", "2"},
     "\n", {},
     [](const ForeignDrop& d) {
       EXPECT_EQ(d.comm_type, 2);
       EXPECT_EQ(d.handle, 6);
       // Cut after 30 characters: 26 up to the two blanks, then "Vers". The version number is lost
       // to the door, so anything that depends on it cannot be worked out from this field later.
       EXPECT_EQ(d.board_name, "Synchronet BBS for Linux  Vers");
       EXPECT_TRUE(d.plain_socket) << "its socket carries plain bytes";
       // 253 minutes make 15180 seconds. A row further down has 15180 in the same line and expects
       // the same result, because there the number is already in seconds.
       EXPECT_EQ(d.seconds_left, 253 * 60);
       EXPECT_FALSE(d.time_in_seconds);
       EXPECT_EQ(d.node, 2);
     }},
    // A standard-I/O door: comm type 0 and no descriptor.
    {"SynchronetStdioDoor32", "door32.sys",
     {"0", "-1", "38400", "Synchronet BBS for Linux  Version 3.22a", "3", "Ann Caller", "Annie", "60", "253", "1", "2"},
     "\n", {},
     [](const ForeignDrop& d) {
       EXPECT_EQ(d.comm_type, 0);
       EXPECT_EQ(d.handle, -1);
       EXPECT_EQ(d.speed, 0);
     }},
    // The real password (up to 40 characters), 31 lines padded with blanks.
    {"SynchronetDoorSys", "DOOR.SYS", DoorSys52("COM1:", std::string(40, 'S'), "24"), "\n", {},
     [](const ForeignDrop& d) {
       // A password longer than the door's field is cut to 15 characters; it must not make the
       // file be refused.
       EXPECT_EQ(d.password, std::string(15, 'S'));
       EXPECT_EQ(d.com_port, 1);
     }},
    // Twelve lines in capitals, the node in hex in the name.
    {"SynchronetDorInfoA", "DORINFOA.DEF",
     {"VERTRAUEN BBS", "SAM", "SYSOP", "COM1", "38400 BAUD,N,8,1", " 0", "ANN", "CALLER", "ANYTOWN", "1", "60",
      "253"},
     "\n", {},
     [](const ForeignDrop& d) {
       // A capital letter counts as a hex digit would, so A is 10. The other lines have no say in
       // the node.
       EXPECT_EQ(d.node, 10);
       EXPECT_EQ(d.real_name, "ANN CALLER");
       EXPECT_EQ(d.speed, 38400);
     }},
    // Always comm type 2 with handle -1 (the door's line is its standard input
    // and output), emulation 1, CR LF, lower-case name.
    {"EnigmaDoor32", "door32.sys",
     {"2", "-1", "57600", "ENiGMA 1/2 BBS 0.0.14", "5", "Zed Caller", "zed", "30", "60", "1", "10"}, "\r\n", {},
     [](const ForeignDrop& d) {
       // Comm type 2 without a descriptor must be accepted and handed on unchanged, since it is up
       // to the start to find the line.
       EXPECT_EQ(d.comm_type, 2);
       EXPECT_EQ(d.handle, -1);
       EXPECT_EQ(d.node, 10);
       // The counterpart of the first row: comm type 2 by itself does not mark the socket as
       // plain.
       EXPECT_FALSE(d.plain_socket);
     }},
    {"EnigmaDoorSys", "DOOR.SYS", DoorSys52("COM1:", "", "25"), "\r\n", {},
     [](const ForeignDrop& d) {
       EXPECT_EQ(d.com_port, 1);
       EXPECT_EQ(d.page_length, 25);
     }},
    // Node 10 as DORINFO0.DEF, the user's first word on both name lines, a bare
    // speed, the last line -1.
    {"EnigmaDorInfo0", "DORINFO0.DEF",
     {"Enigma Board", "Sam", "Sam", "COM1", "57600", "0", "Zed", "Zed", "Anytown", "1", "30", "60", "-1"}, "\r\n", {},
     [](const ForeignDrop& d) {
       // The digits run from 1 to 9 and then 0, so 0 is the tenth node and not "no node".
       EXPECT_EQ(d.node, 10);
       // The same word on both name lines is taken once; joined as usual it would be "Zed Zed".
       // The sysop's name follows the same rule.
       EXPECT_EQ(d.real_name, "Zed");
       EXPECT_EQ(d.sysop_name, "Sam");
       EXPECT_EQ(d.speed, 57600);
       EXPECT_TRUE(d.fossil);
     }},
    {"EnigmaDorInfoSmallA", "DORINFOa.DEF",
     {"Enigma Board", "Sam", "Sam", "COM1", "57600", "0", "Zed", "Zed", "Anytown", "1", "30", "60", "-1"}, "\r\n", {},
     [](const ForeignDrop& d) { EXPECT_EQ(d.node, 11); }},
    // On Linux always comm type 0, the socket in line 2 all the same, and
    // seconds in the minutes line; LF.
    {"WwivDoor32", "door32.sys",
     {"0", "7", "38400", "WWIV 5.9.0.3984", "1", "Ann Caller", "Annie", "50", "15180", "1", "1"}, "\n", {},
     [](const ForeignDrop& d) {
       // Comm type and handle are reported as they stand, though they disagree. Deciding whether
       // descriptor 7 is the caller's line needs a look at the descriptor itself, which is left to
       // the start.
       EXPECT_EQ(d.comm_type, 0);
       EXPECT_EQ(d.handle, 7);
       EXPECT_TRUE(d.time_in_seconds);
       EXPECT_EQ(d.seconds_left, 15180) << "253 minutes, not 253 hours";
     }},
    // A sysop's setting says seconds where the BBS does not name itself.
    {"SecondsBySetting", "door32.sys",
     {"0", "7", "38400", "Some BBS", "1", "Ann Caller", "Annie", "50", "15180", "1", "1"}, "\n", SecondsReading(),
     [](const ForeignDrop& d) { EXPECT_EQ(d.seconds_left, 15180); }},
    {"WwivDoorSys", "door.sys", DoorSys52("COM1", "", "24"), "\n", {},
     [](const ForeignDrop& d) { EXPECT_EQ(d.com_port, 1); }},
    // CR LF, empty lines where WWIV has no data.
    {"WwivDorInfo1", "dorinfo1.def",
     {"WWIV Board", "Sam", "", "COM1", "38400 BAUD,N,8,1", "0", "Ann", "", "", "1", "50", "253", "0"}, "\r\n", {},
     [](const ForeignDrop& d) {
       // The empty lines still count as lines; dropping them would move every later field up. An
       // empty last name leaves "Ann" without a blank at its end.
       EXPECT_EQ(d.node, 1);
       EXPECT_EQ(d.real_name, "Ann");
       EXPECT_EQ(d.location, "");
     }},
    // A BBS that writes UTF-8: the names in code page 437 (e umlaut is 89h).
    {"Utf8Names", "DOOR32.SYS",
     {"2", "5", "38400", "Caf\xC3\xA9 BBS", "1", "Zo\xC3\xAB Caller", "Zo\xC3\xAB", "10", "60", "1", "1"}, "\r\n",
     Utf8Reading(),
     [](const ForeignDrop& d) {
       // The two bytes C3 AB become the single byte 89h, and C3 A9 becomes 82h in the board's
       // name. Converted names are therefore shorter in bytes than in the file.
       EXPECT_EQ(d.alias, "Zo\x89");
       EXPECT_EQ(d.real_name, "Zo\x89 Caller");
       EXPECT_EQ(d.board_name, "Caf\x82 BBS");
     }},
    {"Utf8NameWithoutAGlyph", "DOOR32.SYS",
     {"2", "5", "38400", "BBS", "1", "\xE2\x82\xAC Euro", "\xFF", "10", "60", "1", "1"}, "\r\n", Utf8Reading(),
     [](const ForeignDrop& d) {
       // A character that code page 437 lacks turns into one "?", not one for each of its three
       // bytes. The lone FF, which is not valid UTF-8, gets a "?" too instead of having the file
       // refused.
       EXPECT_EQ(d.real_name, "? Euro");
       EXPECT_EQ(d.alias, "?");
     }},
};

INSTANTIATE_TEST_SUITE_P(Bbses, WhatBbsesWriteTest, testing::ValuesIn(kBbsFiles),
                         [](const testing::TestParamInfo<BbsFile>& i) { return i.param.name; });

// The node a DORINFOx.DEF's name gives.
TEST(ForeignDropTest, DorInfoNameNode) {
  // Two counts for letters are told apart. Capitals follow 9 as in hex, A to Z being 10 to 35. A
  // small letter in a name otherwise in capitals follows the 0 that stands for 10, so a to z are
  // 11 to 36. In a name wholly in small letters the case says nothing, and "dorinfoa.def" gives 10
  // like the capitals. A name without a usable character gives 0.
  const struct {
    const char* name;
    int node;
  } cases[] = {{"DORINFO1.DEF", 1}, {"dorinfo9.def", 9}, {"DORINFO0.DEF", 10}, {"DORINFOa.DEF", 11},
               {"DORINFOz.DEF", 36}, {"DORINFOA.DEF", 10}, {"dorinfoa.def", 10}, {"C:\\BBS\\DORINFOB.DEF", 11},
               {"/srv/bbs/DORINFOZ.DEF", 35}, {"DORINFO.DEF", 0}, {"DOOR.SYS", 0}, {"DORINFO!.DEF", 0}};
  for (const auto& c : cases) EXPECT_EQ(DorInfoNameNode(c.name), c.node) << c.name;
}

// The end of a file: a Ctrl-Z ends it; the last line needs no line end.
TEST(ForeignDropTest, CtrlZEndsTheFileAndTheLastLineNeedsNoEnd) {
  ForeignDrop d;
  std::string error;
  std::string text = Join(Door32Lines());
  text.resize(text.size() - 2);
  ASSERT_TRUE(ParseForeignDrop("DOOR32.SYS", text, &d, &error)) << error;
  EXPECT_EQ(d.node, 3);
  // The 300 characters after the Ctrl-Z must neither count as a twelfth line nor cause a complaint
  // about length.
  ASSERT_TRUE(ParseForeignDrop("DOOR32.SYS", Join(Door32Lines()) + "\x1A" + std::string(300, 'x'), &d, &error))
      << error;
  // Only the five lines before the Ctrl-Z count. The complete file behind it would make the parse
  // succeed if reading went on past the mark.
  EXPECT_FALSE(ParseForeignDrop("DOOR32.SYS", Join(FirstLines(Door32Lines(), 5)) + "\x1A" + Join(Door32Lines()),
                                &d, &error));
}

// Refusals: the file, and the start of the sysop's line.
struct Refusal {
  // Rows carry finished bytes instead of a list of lines, so that an empty file and one that is
  // too long can be written as well.
  const char* name;
  const char* file_name;
  std::string bytes;
  // Compared as a whole, so a change in the parser's wording has to be made here too.
  std::string message;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class ForeignDropRefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(ForeignDropRefusalTest, IsRefused) {
  const Refusal& r = GetParam();
  ForeignDrop d;
  // A mark to find again afterwards: 99 is a legal node, but none of the files below gives it. If
  // the parser wrote fields before it had checked the whole file, a row with a bad last line could
  // leave its traces here.
  d.node = 99;
  std::string error;
  // EXPECT and not ASSERT, so that the message and the untouched result are still checked when a
  // file is wrongly accepted.
  EXPECT_FALSE(ParseForeignDrop(r.file_name, r.bytes, &d, &error));
  EXPECT_EQ(error, r.message);
  EXPECT_EQ(d.node, 99) << "nothing is filled in";
}

// The messages name the layout and not the path given, hence DORINFOx.DEF for DORINFO1.DEF, and
// count lines from 1. The limit of 35791394 minutes is the largest whose seconds fit a signed
// 32-bit number: times 60 it is 2147483640. A number too long to convert, such as the one with 20
// digits, is reported as no number and not as out of range. Node 0 is refused in DOOR32.SYS but
// allowed in DOOR.SYS, where it means none. The last row begins with a valid file, so its size
// alone must refuse it.
const Refusal kRefusals[] = {
    {"Empty", "DOOR32.SYS", "", "DOOR32.SYS: 0 lines, expected 11"},
    {"Door32TenLines", "DOOR32.SYS", Join(FirstLines(Door32Lines(), 10)), "DOOR32.SYS: 10 lines, expected 11"},
    {"Door32CommType3", "DOOR32.SYS", Join(With(Door32Lines(), 1, "3")),
     "DOOR32.SYS line 1: comm type 3 is out of range (0 to 2)"},
    {"Door32HandleText", "DOOR32.SYS", Join(With(Door32Lines(), 2, "socket")),
     "DOOR32.SYS line 2: comm handle must be a number, not \"socket\""},
    {"Door32HugeNumber", "DOOR32.SYS", Join(With(Door32Lines(), 3, "99999999999999999999")),
     "DOOR32.SYS line 3: speed must be a number, not \"99999999999999999999\""},
    {"Door32MinutesText", "DOOR32.SYS", Join(With(Door32Lines(), 9, "45 min")),
     "DOOR32.SYS line 9: minutes left must be a number, not \"45 min\""},
    {"Door32NegativeMinutes", "DOOR32.SYS", Join(With(Door32Lines(), 9, "-5")),
     "DOOR32.SYS line 9: minutes left -5 is out of range (0 to 35791394)"},
    {"Door32Node0", "DOOR32.SYS", Join(With(Door32Lines(), 11, "0")),
     "DOOR32.SYS line 11: node 0 is out of range (1 to 225)"},
    {"Door32Node226", "DOOR32.SYS", Join(With(Door32Lines(), 11, "226")),
     "DOOR32.SYS line 11: node 226 is out of range (1 to 225)"},
    {"DoorSys19Lines", "DOOR.SYS", Join(FirstLines(DoorSysLines(), 19)),
     "DOOR.SYS: 19 lines, expected 52, or at least the first 20"},
    {"DoorSysCom9", "DOOR.SYS", Join(With(DoorSysLines(), 1, "COM9:")),
     "DOOR.SYS line 1: expected the port COM0 to COM8, not \"COM9:\""},
    {"DoorSysPortText", "DOOR.SYS", Join(With(DoorSysLines(), 1, "LOCAL")),
     "DOOR.SYS line 1: expected the port COM0 to COM8, not \"LOCAL\""},
    {"DoorSysNodeText", "DOOR.SYS", Join(With(DoorSysLines(), 4, "four")),
     "DOOR.SYS line 4: node must be a number, not \"four\""},
    {"Door32HandleBelowMinus1", "DOOR32.SYS", Join(With(Door32Lines(), 2, "-2")),
     "DOOR32.SYS line 2: comm handle -2 is out of range (-1 to 999999999)"},
    {"Door32NegativeEmulation", "DOOR32.SYS", Join(With(Door32Lines(), 10, "-1")),
     "DOOR32.SYS line 10: emulation -1 is out of range (0 to 999999999)"},
    {"DoorSysNode226", "DOOR.SYS", Join(With(DoorSysLines(), 4, "226")),
     "DOOR.SYS line 4: node 226 is out of range (0 to 225)"},
    {"DoorSysPageLengthText", "DOOR.SYS", Join(With(DoorSysLines(), 21, "long")),
     "DOOR.SYS line 21: page length must be a number, not \"long\""},
    {"DoorSysSecondsText", "DOOR.SYS", Join(With(DoorSysLines(), 18, "lots")),
     "DOOR.SYS line 18: seconds left must be a number, not \"lots\""},
    {"DoorSysGraphics", "DOOR.SYS", Join(With(DoorSysLines(), 20, "RIP")),
     "DOOR.SYS line 20: expected the graphics GR, NG or 7E, not \"RIP\""},
    {"DorInfo11Lines", "DORINFO1.DEF", Join(FirstLines(DorInfoLines(), 11)),
     "DORINFOx.DEF: 11 lines, expected 13 (or 12 without the last)"},
    {"DorInfoPort", "DORINFO1.DEF", Join(With(DorInfoLines(), 4, "COM10")),
     "DORINFOx.DEF line 4: expected the port COM0 to COM8, not \"COM10\""},
    {"DorInfoSpeedText", "DORINFO1.DEF", Join(With(DorInfoLines(), 5, "FAST")),
     "DORINFOx.DEF line 5: expected the speed as in \"38400 BAUD,N,8,1\", not \"FAST\""},
    {"DorInfoFraming", "DORINFO1.DEF", Join(With(DorInfoLines(), 5, "38400 BAUD,X,8,1")),
     "DORINFOx.DEF line 5: expected the framing as in \",N,8,1\" after the speed, not \"38400 BAUD,X,8,1\""},
    {"DorInfoGraphics3", "DORINFO1.DEF", Join(With(DorInfoLines(), 10, "3")),
     "DORINFOx.DEF line 10: graphics 3 is out of range (0 to 2)"},
    {"DorInfoFossilFlag", "DORINFO1.DEF", Join(With(DorInfoLines(), 13, "yes")),
     "DORINFOx.DEF line 13: FOSSIL flag must be a number, not \"yes\""},
    {"UnknownKind", "DROP.TXT", Join({"hello", "world"}),
     "not a drop file of a known kind (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF)"},
    {"TooLong", "DOOR32.SYS", Join(Door32Lines()) + std::string(kLargestDropFile, ' '),
     "the drop file is longer than 16384 bytes: not a drop file"},
};

// The prefix Formats can be used twice because the fixture's name follows it in the full test
// name.
INSTANTIATE_TEST_SUITE_P(Formats, ForeignDropRefusalTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& i) { return i.param.name; });

}  // namespace

}  // namespace vellomar
