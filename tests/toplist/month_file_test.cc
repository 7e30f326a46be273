// The door's month file: what it holds, what counts as damaged, and the month's
// start kept under the file's lock: made by the month's first run, read by the
// later ones, made anew at the month's turn and when the file is damaged (nodes
// starting at once: tests/e2e/toplist_user_bases_test.cc, as processes).
#include "toplist/month_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/dos/dos.h"
#include "tests/support/test_machine.h"
#include "toplist/synchronet_base.h"

namespace vellomar {

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

MonthStart Sample() {
  MonthStart s;
  s.month = "2027-01";
  s.users = {{1, "Sysop", 100, 1, 200, 2}, {3, "Tab\tIn Name", 5, 6, 7, 8}, {40, "\x9A" "ber", 0, 0, 0, 0}};
  return s;
}

TEST(MonthFileTest, TheLayout) {
  const std::string text = FormatMonthFile(Sample());
  EXPECT_EQ(text.substr(0, text.rfind("END ")),
            "VELLOMAR MONTH 1\nMONTH 2027-01\n1\tSysop\t100\t1\t200\t2\n3\tTab In Name\t5\t6\t7\t8\n"
            "40\t\x9A" "ber\t0\t0\t0\t0\n");
  EXPECT_EQ(text.substr(text.rfind("END "), 6), "END 3 ");
  MonthStart back;
  std::string why;
  ASSERT_TRUE(ParseMonthFile(text, &back, &why)) << why;
  EXPECT_EQ(back.month, "2027-01");
  ASSERT_EQ(back.users.size(), 3u);
  EXPECT_EQ(back.users[1].alias, "Tab In Name");
  EXPECT_EQ(back.users[2].number, 40u);
  EXPECT_EQ(back.users[0].down_bytes, 200u);
}

TEST(MonthFileTest, DamagedFiles) {
  const std::string good = FormatMonthFile(Sample());
  std::string changed = good;
  changed[changed.find("200")] = '3';
  std::string unsorted = good;
  unsorted.replace(unsorted.find("40\t"), 2, "02");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"another file", "[Total]\nLogons = 5\n"},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"cut before the end line", good.substr(0, good.rfind("END "))},
      {"a figure changed", changed},
      {"numbers out of order", unsorted},
      {"a line added after the end", good + "5\tX\t1\t1\t1\t1\n"},
  };
  for (const auto& c : cases) {
    MonthStart s;
    std::string why;
    EXPECT_FALSE(ParseMonthFile(c.bytes, &s, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

std::vector<NumberedTabUser> Users(uint64_t up) {
  std::vector<NumberedTabUser> users(3);
  for (uint32_t i = 0; i < 3; ++i) {
    users[i].number = i + 1;
    users[i].user.alias = "User " + std::to_string(i + 1);
    users[i].user.up_bytes = up * (i + 1);
  }
  return users;
}

class MonthStartTest : public testing_support::MachineTest {};

TEST_F(MonthStartTest, FirstRunOfTheMonthWritesLaterRunsRead) {
  const std::string path = dir + "/VELLOMAR.MON";
  MonthStart start;
  std::vector<std::string> notes;
  std::string why;
  ASSERT_EQ(KeepMonthStart(path, "2027-01", Users(100), &start, &notes, &why), pc::kDosOk) << why;
  EXPECT_EQ(start.users[2].up_bytes, 300u);
  const std::string written = ReadFile(path);
  ASSERT_EQ(KeepMonthStart(path, "2027-01", Users(500), &start, &notes, &why), pc::kDosOk) << why;
  EXPECT_EQ(start.users[2].up_bytes, 300u) << "the month's start stays";
  EXPECT_EQ(ReadFile(path), written);
  // The growth since then: a user whose slot went to another name starts at 0.
  NumberedTabUser later = Users(500)[1];
  EXPECT_EQ(MonthFiguresOf(later, start).up_bytes, 800);
  later.user.alias = "Someone New";
  EXPECT_EQ(MonthFiguresOf(later, start).up_bytes, 1000);
  // The month's turn.
  ASSERT_EQ(KeepMonthStart(path, "2027-02", Users(500), &start, &notes, &why), pc::kDosOk) << why;
  EXPECT_EQ(start.month, "2027-02");
  EXPECT_EQ(start.users[2].up_bytes, 1500u);
  EXPECT_TRUE(notes.empty());
  // Damaged: made anew, and said.
  WriteFile(path, written.substr(0, 20));
  ASSERT_EQ(KeepMonthStart(path, "2027-02", Users(700), &start, &notes, &why), pc::kDosOk) << why;
  EXPECT_EQ(start.users[0].up_bytes, 700u);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("was damaged"), std::string::npos) << notes[0];
}

// The look a check takes: the same judgement of the file as the top list's, the
// start the next run would have, and the file never made or written.
TEST_F(MonthStartTest, LookingAtTheFileChangesNothing) {
  const std::string path = dir + "/VELLOMAR.MON";
  MonthStart january = StartFromTotals("2027-01", Users(100));
  const std::string whole = FormatMonthFile(january);
  const struct {
    const char* what;
    const char* bytes;  // nullptr: no file
    std::string file;
    MonthFileState state;
    uint64_t third_start;  // the third user's bytes at the start the look gives
  } cases[] = {
      {"no file", nullptr, "", MonthFileState::kNone, 1500},
      {"empty", "", "", MonthFileState::kNone, 1500},
      {"this month", "", whole, MonthFileState::kThisMonth, 300},
      {"another month", "", FormatMonthFile(StartFromTotals("2026-12", Users(1))), MonthFileState::kOtherMonth, 1500},
      {"damaged", "", whole.substr(0, 30), MonthFileState::kDamaged, 1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(path.c_str());
    if (c.bytes != nullptr) WriteFile(path, c.file);
    MonthStart start;
    BaseReading reading;
    UserBaseFault fault;
    ASSERT_TRUE(LookAtMonthFile(path, "2027-01", Users(500), &start, &reading, &fault)) << fault.what;
    EXPECT_EQ(reading.month_file, c.state);
    EXPECT_EQ(start.month, "2027-01");
    EXPECT_EQ(start.users[2].up_bytes, c.third_start);
    EXPECT_EQ(reading.month_file_problem.empty(), c.state != MonthFileState::kDamaged) << reading.month_file_problem;
    if (c.state == MonthFileState::kOtherMonth) {
      EXPECT_EQ(reading.month_file_month, "2026-12");
    }
    EXPECT_EQ(std::filesystem::exists(path), c.bytes != nullptr);
    if (c.bytes != nullptr) {
      EXPECT_EQ(ReadFile(path), c.file);
    }
    // And the top list's way with the same bytes decides the same.
    std::string problem;
    MonthStart kept;
    EXPECT_EQ(JudgeMonthFile(c.file, "2027-01", &kept, &problem), c.state);
  }
}

}  // namespace

}  // namespace vellomar
