// The drop files of other BBSes, read from fixtures written line by line after
// the published layouts: every field the door takes, the short forms, and the
// files that are refused with the line and the reason.
#include "door/foreign_drop.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vellomar {

namespace {

std::string Join(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string out;
  for (const std::string& l : lines) out += l + end;
  return out;
}

// DOOR32.SYS: comm type, handle, speed, BBS, record, real name, alias, security,
// minutes, emulation, node.
std::vector<std::string> Door32Lines() {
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
  return {"Riverside BBS", "Sam", "Sysop", "COM0", "0 BAUD,N,8,1", "0", "Ann", "Local", "Hometown",
          "1", "30", "25", "-1"};
}

TEST(ForeignDropTest, Door32SysFields) {
  ForeignDrop d;
  std::string error;
  ASSERT_TRUE(ParseForeignDrop("/bbs/node3/DOOR32.SYS", Join(Door32Lines()), &d, &error)) << error;
  EXPECT_EQ(d.kind, DropKind::kDoor32Sys);
  EXPECT_EQ(d.comm_type, 2);
  EXPECT_EQ(d.handle, 7);
  EXPECT_EQ(d.com_port, 1);
  EXPECT_EQ(d.speed, 115200);
  EXPECT_EQ(d.board_name, "Mystic BBS v1.12");
  EXPECT_EQ(d.user_record, 42);
  EXPECT_EQ(d.real_name, "Jane Caller");
  EXPECT_EQ(d.alias, "Janey");
  EXPECT_EQ(d.security, 50);
  EXPECT_EQ(d.seconds_left, 45 * 60);
  EXPECT_TRUE(d.ansi);
  EXPECT_EQ(d.node, 3);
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
  EXPECT_EQ(d.node, 1);
}

// Variants of the three files: what changes, and what the door then reads.
struct Variant {
  const char* name;
  const char* file_name;
  std::vector<std::string> lines;
  std::string end;  // line end
  void (*check)(const ForeignDrop&);
};

std::vector<std::string> With(std::vector<std::string> lines, size_t n, const std::string& value) {
  lines[n - 1] = value;
  return lines;
}
std::vector<std::string> FirstLines(std::vector<std::string> lines, size_t n) {
  lines.resize(n);
  return lines;
}

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class ForeignDropVariantTest : public testing::TestWithParam<Variant> {};

TEST_P(ForeignDropVariantTest, Reads) {
  const Variant& v = GetParam();
  ForeignDrop d;
  std::string error;
  ASSERT_TRUE(ParseForeignDrop(v.file_name, Join(v.lines, v.end), &d, &error)) << error;
  v.check(d);
}

const Variant kVariants[] = {
    {"Door32Local", "DOOR32.SYS", With(Door32Lines(), 1, "0"), "\r\n",
     [](const ForeignDrop& d) {
       EXPECT_EQ(d.comm_type, 0);
       EXPECT_EQ(d.speed, 0);
       EXPECT_EQ(d.com_port, 0);
       EXPECT_EQ(d.handle, -1);
     }},
    {"Door32Serial", "DOOR32.SYS", With(Door32Lines(), 1, "1"), "\r\n",
     [](const ForeignDrop& d) {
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
       EXPECT_EQ(d.kind, DropKind::kDorInfo);
       EXPECT_EQ(d.node, 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Formats, ForeignDropVariantTest, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& i) { return i.param.name; });

// The end of a file: a Ctrl-Z ends it; the last line needs no line end.
TEST(ForeignDropTest, CtrlZEndsTheFileAndTheLastLineNeedsNoEnd) {
  ForeignDrop d;
  std::string error;
  std::string text = Join(Door32Lines());
  text.resize(text.size() - 2);
  ASSERT_TRUE(ParseForeignDrop("DOOR32.SYS", text, &d, &error)) << error;
  EXPECT_EQ(d.node, 3);
  ASSERT_TRUE(ParseForeignDrop("DOOR32.SYS", Join(Door32Lines()) + "\x1A" + std::string(300, 'x'), &d, &error))
      << error;
  EXPECT_FALSE(ParseForeignDrop("DOOR32.SYS", Join(FirstLines(Door32Lines(), 5)) + "\x1A" + Join(Door32Lines()),
                                &d, &error));
}

// Refusals: the file, and the start of the sysop's line.
struct Refusal {
  const char* name;
  const char* file_name;
  std::string bytes;
  std::string message;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class ForeignDropRefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(ForeignDropRefusalTest, IsRefused) {
  const Refusal& r = GetParam();
  ForeignDrop d;
  d.node = 99;
  std::string error;
  EXPECT_FALSE(ParseForeignDrop(r.file_name, r.bytes, &d, &error));
  EXPECT_EQ(error, r.message);
  EXPECT_EQ(d.node, 99) << "nothing is filled in";
}

const Refusal kRefusals[] = {
    {"Empty", "DOOR32.SYS", "", "DOOR32.SYS: 0 lines, expected 11"},
    {"Door32TenLines", "DOOR32.SYS", Join(FirstLines(Door32Lines(), 10)), "DOOR32.SYS: 10 lines, expected 11"},
    {"Door32CommType3", "DOOR32.SYS", Join(With(Door32Lines(), 1, "3")),
     "DOOR32.SYS line 1: comm type 3 is out of range (0 to 2)"},
    {"Door32HandleText", "DOOR32.SYS", Join(With(Door32Lines(), 2, "socket")),
     "DOOR32.SYS line 2: comm handle must be a number, not \"socket\""},
    {"Door32NegativeHandle", "DOOR32.SYS", Join(With(Door32Lines(), 2, "-1")),
     "DOOR32.SYS line 2: comm handle -1 is out of range (0 to 999999999)"},
    {"Door32HugeNumber", "DOOR32.SYS", Join(With(Door32Lines(), 3, "99999999999999999999")),
     "DOOR32.SYS line 3: speed must be a number, not \"99999999999999999999\""},
    {"Door32LongRealName", "DOOR32.SYS", Join(With(Door32Lines(), 6, std::string(31, 'R'))),
     "DOOR32.SYS line 6: real name longer than 30 characters"},
    {"Door32LongBbsName", "DOOR32.SYS", Join(With(Door32Lines(), 4, std::string(31, 'B'))),
     "DOOR32.SYS line 4: the BBS's name longer than 30 characters"},
    {"Door32Security256", "DOOR32.SYS", Join(With(Door32Lines(), 8, "256")),
     "DOOR32.SYS line 8: security 256 is out of range (0 to 255)"},
    {"Door32MinutesText", "DOOR32.SYS", Join(With(Door32Lines(), 9, "45 min")),
     "DOOR32.SYS line 9: minutes left must be a number, not \"45 min\""},
    {"Door32NegativeMinutes", "DOOR32.SYS", Join(With(Door32Lines(), 9, "-5")),
     "DOOR32.SYS line 9: minutes left -5 is out of range (0 to 35791394)"},
    {"Door32Emulation5", "DOOR32.SYS", Join(With(Door32Lines(), 10, "5")),
     "DOOR32.SYS line 10: emulation 5 is out of range (0 to 4)"},
    {"Door32Node0", "DOOR32.SYS", Join(With(Door32Lines(), 11, "0")),
     "DOOR32.SYS line 11: node 0 is out of range (1 to 225)"},
    {"Door32Node226", "DOOR32.SYS", Join(With(Door32Lines(), 11, "226")),
     "DOOR32.SYS line 11: node 226 is out of range (1 to 225)"},
    {"Door32LineOver255", "DOOR32.SYS", Join(With(Door32Lines(), 11, std::string(256, '1'))),
     "DOOR32.SYS line 11: longer than 255 characters"},
    {"DoorSys19Lines", "DOOR.SYS", Join(FirstLines(DoorSysLines(), 19)),
     "DOOR.SYS: 19 lines, expected 52, or at least the first 20"},
    {"DoorSysCom9", "DOOR.SYS", Join(With(DoorSysLines(), 1, "COM9:")),
     "DOOR.SYS line 1: expected the port COM0 to COM8, not \"COM9:\""},
    {"DoorSysPortText", "DOOR.SYS", Join(With(DoorSysLines(), 1, "LOCAL")),
     "DOOR.SYS line 1: expected the port COM0 to COM8, not \"LOCAL\""},
    {"DoorSysNodeText", "DOOR.SYS", Join(With(DoorSysLines(), 4, "four")),
     "DOOR.SYS line 4: node must be a number, not \"four\""},
    {"DoorSysLongName", "DOOR.SYS", Join(With(DoorSysLines(), 10, std::string(31, 'N'))),
     "DOOR.SYS line 10: name longer than 30 characters"},
    {"DoorSysLongPassword", "DOOR.SYS", Join(With(DoorSysLines(), 14, std::string(16, 'p'))),
     "DOOR.SYS line 14: password longer than 15 characters"},
    {"DoorSysSecondsText", "DOOR.SYS", Join(With(DoorSysLines(), 18, "lots")),
     "DOOR.SYS line 18: seconds left must be a number, not \"lots\""},
    {"DoorSysGraphics", "DOOR.SYS", Join(With(DoorSysLines(), 20, "RIP")),
     "DOOR.SYS line 20: expected the graphics GR, NG or 7E, not \"RIP\""},
    {"DoorSysPageLength0", "DOOR.SYS", Join(With(DoorSysLines(), 21, "0")),
     "DOOR.SYS line 21: page length 0 is out of range (1 to 255)"},
    {"DoorSysLongAlias", "DOOR.SYS", Join(With(DoorSysLines(), 36, std::string(40, 'a'))),
     "DOOR.SYS line 36: alias longer than 30 characters"},
    {"DoorSysUnusedLineOver255", "DOOR.SYS", Join(With(DoorSysLines(), 50, std::string(300, 'c'))),
     "DOOR.SYS line 50: longer than 255 characters"},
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
    {"DorInfoLongName", "DORINFO1.DEF", Join(With(With(DorInfoLines(), 7, std::string(20, 'F')), 8, std::string(20, 'L'))),
     "DORINFOx.DEF line 8: the caller's name longer than 30 characters"},
    {"DorInfoFossilFlag", "DORINFO1.DEF", Join(With(DorInfoLines(), 13, "yes")),
     "DORINFOx.DEF line 13: FOSSIL flag must be a number, not \"yes\""},
    {"UnknownKind", "DROP.TXT", Join({"hello", "world"}),
     "not a drop file of a known kind (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF)"},
    {"TooLong", "DOOR32.SYS", Join(Door32Lines()) + std::string(kLargestDropFile, ' '),
     "the drop file is longer than 16384 bytes: not a drop file"},
};

INSTANTIATE_TEST_SUITE_P(Formats, ForeignDropRefusalTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& i) { return i.param.name; });

}  // namespace

}  // namespace vellomar
