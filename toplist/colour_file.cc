/*
 * Supplies the default colour codes and overlays them, line by line, with those of an optional
 * file, so a short file leaves the later slots at what the caller put there.
 */
#include "toplist/colour_file.h"

#include "door/fatal_error.h"
#include "platform/dos/dos.h"
#include "platform/dos/text_file.h"

namespace vellomar {

ColourSlots DefaultColourSlots() {
  return {"@X01", "@X17", "@X13", "@X07", "@X03", "@X05", "@X07", "@X03", "@X05"};
}

void ReadColourFile(const std::string& dos_path, ColourSlots* slots) {
  if (!pc::DosFileExists(dos_path)) return;
  pc::TextFile file;
  int r = file.OpenRead(dos_path);
  if (r != pc::kDosOk) FatalIoError(r, dos_path, "opening");

  size_t next = 0;  // the slot the next entry line fills
  do {
    std::string entry;
    r = file.ReadLine(&entry, 4);
    if (r != pc::kDosOk) FatalIoError(r, dos_path, "reading");
    bool comment = !entry.empty() && entry[0] == ';';
    // The loop goes on only while next is below the slot count, so this index stays in range;
    // comment lines do not advance it.
    if (!comment) (*slots)[next++] = entry;
  } while (!file.Eof() && next < slots->size());

  r = file.Close();
  if (r != pc::kDosOk) FatalIoError(r, dos_path, "closing");
}

}  // namespace vellomar
