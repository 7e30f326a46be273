// WORDWRAP.CFG is read once when a line chat starts. Each line is cut or padded to
// 45 characters and its first two words are taken; a line without a word (a blank
// line, the empty line at the end of a file, an empty file) is passed over, since
// as an entry it would find every blank typed and erase it again.
#include "supervision/replacement_table.h"

#include "door/door_session.h"
#include "door/fatal_error.h"
#include "output/text_utils.h"
#include "platform/dos/dos.h"
#include "platform/dos/text_file.h"

namespace vellomar {

namespace {

constexpr int kEntryWidth = 45;

std::string Blanks(std::string text) {
  for (char& c : text)
    if (c == '_') c = ' ';
  return text;
}

}  // namespace

bool ParseReplacement(const std::string& line, Replacement* entry) {
  const std::string padded = PadCut(line, kEntryWidth, true);
  const std::string find = WordAt(padded, 1);
  // WordAt gives a single blank for a text of blanks only.
  if (find.empty() || find == " ") return false;
  entry->find = UpperCase(Blanks(find));
  entry->replace = Blanks(WordAt(padded, 2));
  return true;
}

std::vector<Replacement> LoadReplacementTable() {
  std::vector<Replacement> table;
  const std::string path = Config().SystemDir() + "\\WORDWRAP.CFG";
  pc::TextFile file;
  if (file.OpenRead(path) != pc::kDosOk) return table;
  size_t lines = 0;
  do {
    std::string line;
    const int r = file.ReadLine(&line);
    if (r != pc::kDosOk) FatalIoError(r, path, "reading");
    ++lines;
    Replacement entry;
    if (ParseReplacement(line, &entry)) table.push_back(entry);
  } while (!file.Eof() && lines < kReplacementLines);
  const int r = file.Close();
  if (r != pc::kDosOk) FatalIoError(r, path, "closing");
  return table;
}

}  // namespace vellomar
