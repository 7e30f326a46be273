// Host text (UTF-8) into the PC's code page: each character as the byte whose
// glyph it is, and "?" for a character the code page lacks or a byte that is not
// UTF-8, one each.
#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace vellomar {

namespace {

TEST(CodePageTest, HostTextToCp437) {
  const struct {
    const char* utf8;
    const char* cp437;
  } cases[] = {
      {"Plain ASCII 123", "Plain ASCII 123"},
      {"Zo\xC3\xAB", "Zo\x89"},                // e with diaeresis
      {"\xC3\x9F\xC3\xA9", "\xE1\x82"},        // sharp s, e acute
      {"\xE2\x96\x91\xE2\x94\x80", "\xB0\xC4"},  // light shade, box line
      {"\xE2\x82\xAC", "?"},                   // the euro sign has no glyph
      {"\xF0\x9F\x98\x80!", "?!"},             // nor has an emoji
      {"a\xFF" "b", "a?b"},                    // a byte that is not UTF-8
      {"a\xC3", "a?"},                         // a sequence cut off
      {"\xC3(", "?("},                         // a lead byte without its follower
  };
  for (const auto& c : cases) EXPECT_EQ(pc::HostTextToCp437(c.utf8), c.cp437) << c.utf8;
}

}  // namespace

}  // namespace vellomar
