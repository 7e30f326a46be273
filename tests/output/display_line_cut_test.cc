// The file display cuts each line into pieces a block of the file at a time; the
// pieces must be exactly those of the character-by-character reading (a new piece
// at every ESC and after 255 characters, CR and LF left out, the line ending before
// a CR, a Ctrl-Z or the file's end). Random files with every line-end and ESC
// pattern, short and long lines, Ctrl-Z inside, sizes around the file buffer's
// blocks, against that reading.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "output/file_display.h"
#include "platform/dos/text_file.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::WriteFile;

// One line of the character-by-character reading, as the display did it.
void ReferenceLine(pc::TextFile& file, std::vector<std::string>* pieces) {
  auto read = [&] {
    char c = 0;
    EXPECT_EQ(file.ReadChar(&c), pc::kDosOk);
    return c;
  };
  auto at_line_end = [&] {
    char c = 0;
    if (file.Eof()) return true;
    EXPECT_EQ(file.PeekChar(&c), pc::kDosOk);
    return c == '\r';
  };
  std::string piece;
  char c = read();
  while (!at_line_end()) {
    if (c != '\r' && c != '\n') piece += c;
    c = read();
    if (piece.size() >= 255 || c == 27) {
      pieces->push_back(piece);
      piece.clear();
    }
  }
  pieces->push_back(c == '\n' || c == '\r' ? piece : piece + c);
}

std::vector<std::string>* g_cut = nullptr;
void Collect(const std::string& piece) { g_cut->push_back(piece); }

// Every line of the file, as pieces with a "|" line mark after each line.
std::vector<std::string> Lines(const std::string& path, bool block_wise) {
  pc::TextFile file;
  EXPECT_EQ(file.OpenRead(path), pc::kDosOk);
  std::vector<std::string> out;
  std::string piece;
  while (!file.Eof()) {
    if (block_wise) {
      g_cut = &out;
      CutDisplayLine(file, piece, Collect);
    } else {
      ReferenceLine(file, &out);
    }
    out.push_back("|");
  }
  return out;
}

// Runs of the characters that matter, in random lengths.
std::string RandomFile(std::mt19937& rng, size_t size) {
  static const std::vector<std::string> kParts = {"\r", "\n", "\r\n", "\n\r", "\x1B", "\x1B[1;33m", "\r\r",
                                                  "\x1A", "@X0E", "\x1B\x1B"};
  std::string s;
  while (s.size() < size) {
    const uint32_t kind = rng() % 10;
    if (kind < 6) {
      s += kParts[rng() % kParts.size()];
    } else {
      // Text runs: short, about a piece, or far beyond one.
      const size_t lengths[] = {1, 7, 254, 255, 256, 300, 600};
      const size_t n = kind < 9 ? rng() % 40 : lengths[rng() % 7];
      for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + rng() % 26);
    }
  }
  s.resize(size);
  return s;
}

class DisplayLineCutTest : public testing_support::MachineTest {};

TEST_F(DisplayLineCutTest, PiecesAreThoseOfTheCharacterReading) {
  std::mt19937 rng(20261225);
  const size_t sizes[] = {1, 2, 3, 17, 255, 256, 1000, 65535, 65536, 65537, 140000};
  int files = 0;
  for (size_t size : sizes) {
    for (int round = 0; round < (size > 10000 ? 6 : 60); ++round) {
      std::string bytes = RandomFile(rng, size);
      // Some files keep their Ctrl-Zs; most end without one.
      if (round % 3 != 0) {
        for (char& c : bytes)
          if (c == '\x1A') c = 'z';
      }
      const std::string path = dir + "/F" + std::to_string(files++) + ".TXT";
      WriteFile(path, bytes);
      SCOPED_TRACE(path);
      ASSERT_EQ(Lines(path, true), Lines(path, false));
    }
  }
}

// The fixed cases beside the random ones: each ends a line or a piece at a
// block's edge of the file buffer.
TEST_F(DisplayLineCutTest, EdgesOfTheFileBuffer) {
  const size_t block = 64 * 1024;
  const std::vector<std::string> files = {
      std::string(block - 1, 'a') + "\r\nb",
      std::string(block, 'a') + "\r\nb",
      std::string(block - 1, 'a') + "\x1B" + "c",
      std::string(block - 1, 'a') + "\r",
      "\r" + std::string(block - 1, 'a') + "\n\x1B",
      std::string(block - 2, 'a') + "\x1A" + "after",
      // The first block holds no Ctrl-Z, the second does (after lines of the first).
      std::string(40, 'a') + "\r\n" + std::string(block, 'b') + "\r\nc\x1A" + "after",
      std::string(block + 10, 'a') + "\x1A" + "after\r\n",
  };
  int n = 0;
  for (const std::string& bytes : files) {
    const std::string path = dir + "/E" + std::to_string(n++) + ".TXT";
    WriteFile(path, bytes);
    SCOPED_TRACE(path);
    EXPECT_EQ(Lines(path, true), Lines(path, false));
  }
}

}  // namespace

}  // namespace vellomar
