// Synchronet's user.tab records, as the BBS writes them line by line, read by
// the top list's record reader: the fields in their places, the flags, and the
// records that are not records.
#include "toplist/user_tab.h"

#include <gtest/gtest.h>

#include "tests/toplist/user_base_fixtures.h"

namespace vellomar {

namespace {

using user_base_testing::SbbsUser;
using user_base_testing::UserTabLine;

// Hands a record to ParseUserTabRecord only when its length is exactly kUserTabRecord. The parser
// gets a bare pointer and no length, so the size test must come first in the && or a short line
// would be read past its end. On a wrong length *ok is false, *why stays as the caller left it and
// the returned TabUser is a default one.
TabUser Parsed(const std::string& line, bool* ok, std::string* why) {
  TabUser u;
  *ok = line.size() == kUserTabRecord &&
        ParseUserTabRecord(reinterpret_cast<const uint8_t*>(line.data()), &u, why);
  return u;
}

TEST(UserTabTest, FieldsInTheirPlaces) {
  bool ok = false;
  std::string why;
  // The numbers all differ, so two swapped columns would show up in the comparisons below.
  const TabUser u =
      Parsed(UserTabLine({"Digital Man", "Yorba Linda, CA", 0x40, 12345, 9876543210, 321, 77, 7}, 1), &ok, &why);
  ASSERT_TRUE(ok) << why;
  EXPECT_EQ(u.alias, "Digital Man");
  EXPECT_EQ(u.location, "Yorba Linda, CA");
  EXPECT_EQ(u.misc, 0x40u);
  EXPECT_EQ(u.logons, 12345u);
  // 9876543210 is above 4294967295, so a count cut to 32 bits would fail here.
  EXPECT_EQ(u.up_bytes, 9876543210u);
  EXPECT_EQ(u.up_files, 321u);
  EXPECT_EQ(u.down_bytes, 77u);
  EXPECT_EQ(u.down_files, 7u);
}

// Bits 0x1, 0x40 and 0x400 each keep a user off the list, while 0x2, 0x4 and 0x80 together do not.
// An empty alias does so too, even with no flag set.
TEST(UserTabTest, WhoIsRanked) {
  const struct {
    uint32_t misc;
    std::string alias;
    bool ranked;
  } cases[] = {
      {0, "Live", true},   {0x1, "Deleted", false}, {0x40, "Inactive", false}, {0x400, "Quiet", false},
      {0x2 | 0x4 | 0x80, "Other flags", true},      {0, "", false},
  };
  for (const auto& c : cases) {
    bool ok = false;
    std::string why;
    SbbsUser s;
    s.alias = c.alias;
    s.misc = c.misc;
    const TabUser u = Parsed(UserTabLine(s, 1), &ok, &why);
    // Unranked users must still parse: Ranked() judges a good record and is no reason to reject
    // one.
    ASSERT_TRUE(ok) << why;
    EXPECT_EQ(u.Ranked(), c.ranked) << c.alias;
  }
}

TEST(UserTabTest, NumberForms) {
  const struct {
    std::string field;  // bytes uploaded, as written
    bool ok;
    uint64_t value;
  } cases[] = {
      {"", true, 0},
      {"0", true, 0},
      {"18446744073", true, 18446744073u},
      {"0x1F", true, 31},
      {"9999999999999999999", true, 9999999999999999999u},
      {"99999999999999999999", false, 0},  // more than 64 bits
      {"-5", false, 0},
      {"12 ", false, 0},
      {"1e6", false, 0},
  };
  for (const auto& c : cases) {
    std::string line = UserTabLine({"A", "B"}, 1);
    line.pop_back();  // the line feed, put back after the padding
    // Field 42 is the 43rd; the fixture writes "0" there.
    size_t at = 0;
    // Each pass steps just beyond the next tab, so after 42 passes the position is the first byte
    // of field 42, counting from 0.
    for (int i = 0; i < 42; ++i) at = line.find('\t', at) + 1;
    line.replace(at, line.find('\t', at) - at, c.field);
    // The new field may be shorter or longer than the "0" it replaces. Filling or cutting the tail
    // to 999 bytes and adding the line feed restores the 1000 Parsed insists on; otherwise each
    // case would fail by length and not by its number.
    line.resize(999, '\t');
    line += '\n';
    bool ok = false;
    std::string why;
    const TabUser u = Parsed(line, &ok, &why);
    EXPECT_EQ(ok, c.ok) << "\"" << c.field << "\" " << why;
    if (c.ok) EXPECT_EQ(u.up_bytes, c.value) << c.field;
    // The reason has to name the column and its index, which also proves that field 42 was the one
    // rejected.
    if (!c.ok) EXPECT_NE(why.find("bytes uploaded (42)"), std::string::npos) << why;
  }
}

TEST(UserTabTest, RecordsThatAreNotRecords) {
  // Each bad record is kept at 1000 bytes, so that the parser and not the length test in Parsed
  // refuses it: four leading bytes are exchanged for four others, or 5 + 994 + 1 bytes are built
  // afresh. That last one has two tabs and is reported as 2 fields, so the text after the final
  // tab is not counted.
  const std::string good = UserTabLine({"A", "B"}, 1);
  const struct {
    const char* what;
    std::string record;
    const char* why;
  } cases[] = {
      {"no line feed", good.substr(0, 999) + "\t", "does not end in a line feed"},
      {"a line feed inside", "1\tA\n" + good.substr(4), "a line feed inside the record"},
      {"a NUL inside", std::string("1\tA") + '\0' + good.substr(4), "a NUL byte inside the record"},
      {"too few fields", "1\tA\tB" + std::string(994, ' ') + "\n", "only 2 fields, 46 at least expected"},
  };
  for (const auto& c : cases) {
    bool ok = false;
    std::string why;
    Parsed(c.record, &ok, &why);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
}

}  // namespace

}  // namespace vellomar
