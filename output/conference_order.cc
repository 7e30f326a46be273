// CONFNUM by position: the place of a conference in the conference order file of
// the caller's access group, <NfoDir>\<ConfAccess>.NFO.
#include "door/door_session.h"
#include "door/fatal_error.h"
#include "output/code_expander.h"
#include "output/text_utils.h"
#include "platform/dos/dos.h"
#include "platform/dos/text_file.h"

namespace vellomar {

int16_t ConferenceOrdinal(uint8_t conference) {
  const std::string path = Config().NfoDir() + "\\" + Caller().ConfAccess() + ".NFO";
  pc::TextFile file;
  int error = file.OpenRead(path);
  if (error != pc::kDosOk) FatalIoError(error, path, "opening");
  int16_t result = conference == 0 ? 0 : -1;
  int16_t count = 0;
  // A "CONFERENCE <number>" line lists a conference; lines with number 0 do not
  // count, and the list ends at the first empty line.
  while (conference != 0 && !file.Eof()) {
    std::string line;
    error = file.ReadLine(&line);
    if (error != pc::kDosOk) FatalIoError(error, path, "reading");
    if (line.empty()) break;
    if (UpperCase(WordAt(line, 1)) != "CONFERENCE") continue;
    int16_t number = ToInt(WordAt(line, 2));
    if (number == 0) continue;
    ++count;
    if (number == conference) result = count;
  }
  error = file.Close();
  if (error != pc::kDosOk) FatalIoError(error, path, "closing");
  return result;
}

}  // namespace vellomar
