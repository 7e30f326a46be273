// Other BBSes' texts in the report's code page 437.
#include "toplist/cp437_text.h"

#include <gtest/gtest.h>

namespace vellomar {

namespace {

TEST(Cp437TextTest, Utf8Texts) {
  const struct {
    std::string utf8, cp437;
  } cases[] = {
      {"Plain ASCII", "Plain ASCII"},
      {"Z\xC3\xBCrich", "Z\x81rich"},                        // ü
      {"\xC3\x89" "cole", "\x90" "cole"},                    // É
      {"\xE2\x96\x88\xE2\x96\x91", "\xDB\xB0"},              // block characters
      {"Euro \xE2\x82\xAC", "Euro ?"},                        // not in the PC's set
      {"\xF0\x9F\x98\x80!", "?!"},                            // an emoji
      {"bad \xFF byte", "bad ? byte"},                        // not UTF-8
      {"cut \xC3", "cut ?"},                                  // a sequence cut short
      {"\xED\xA0\x80", "???"},                                // a surrogate
      {std::string(40, 'x'), std::string(30, 'x')},           // 30 characters at most
      {std::string(20, 'x') + std::string(15 * 2, '\0') , std::string(20, 'x') + std::string(10, '\0')},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ForReport(c.utf8), c.cp437) << c.utf8;
}

TEST(Cp437TextTest, SynchronetTexts) {
  EXPECT_EQ(SynchronetTextForReport("M\xC3\xBCnchen"), "M\x81nchen") << "UTF-8";
  EXPECT_EQ(SynchronetTextForReport("M\x81nchen"), "M\x81nchen") << "code page 437 as stored";
  EXPECT_EQ(SynchronetTextForReport("\xC9\xCD\xBB"), "\xC9\xCD\xBB") << "box drawing is no UTF-8";
  EXPECT_EQ(SynchronetTextForReport(std::string(31, 'a')), std::string(30, 'a'));
}

}  // namespace

}  // namespace vellomar
