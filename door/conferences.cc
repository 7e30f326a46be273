// The BBS's conference files: CONFCFG.<node> in the system directory lists the
// conferences (number, name, directory); CONFDATA.<node> in a conference's
// directory lists its file directories. The name and the highest directory number
// only fill in a caller's screen, so a file that is not there gives an empty name
// and 0 instead of ending the caller's call; a file that is there but cannot be
// read is a run-time error as for every other BBS file.
#include "door/conferences.h"

#include "door/door_session.h"
#include "door/fatal_error.h"
#include "output/text_utils.h"
#include "platform/dos/dos.h"
#include "platform/dos/text_file.h"

namespace vellomar {

namespace {

// A directory and a file name in it, joined by one "\" whether or not the
// directory text ends in one. An empty directory gives "\NAME", the root of the
// current drive, as the BBS's own paths do.
std::string InDirectory(const std::string& dir, const std::string& name) {
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) return dir + name;
  return dir + "\\" + name;
}

bool Missing(int error) { return error == pc::kDosFileNotFound || error == pc::kDosPathNotFound; }

// Opens a conference file for reading. False when it is not there; any other
// failure ends the program.
bool OpenConferenceFile(pc::TextFile* file, const std::string& path) {
  const int error = file->OpenRead(path);
  if (error == pc::kDosOk) return true;
  if (Missing(error)) return false;
  FatalIoError(error, path, "opening");
}

// The next line, or false at the end of the file; a read error ends the program.
bool NextLine(pc::TextFile* file, std::string* line) {
  if (file->Eof()) return false;
  const int error = file->ReadLine(line);
  if (error != pc::kDosOk) FatalIoError(error, file->path(), "reading");
  return true;
}

void CloseConferenceFile(pc::TextFile* file) {
  const std::string path = file->path();
  const int error = file->Close();
  if (error != pc::kDosOk) FatalIoError(error, path, "closing");
}

std::string ConferenceList(int node) { return InDirectory(Config().SystemDir(), "CONFCFG." + std::to_string(node)); }

}  // namespace

std::string ConferencePath(uint8_t conference) {
  pc::TextFile file;
  if (!OpenConferenceFile(&file, ConferenceList(Door().NodeNumber))) return "";
  const std::string wanted = std::to_string(conference);
  std::string result, line;
  // Words: CONFERENCE, the number, the name, the directory. An empty line ends
  // the list.
  while (NextLine(&file, &line)) {
    if (!line.empty() && line[0] == ';') continue;
    if (line.empty()) break;
    if (WordAt(line, 2) == wanted) {
      result = WordAt(line, 4);
      break;
    }
  }
  CloseConferenceFile(&file);
  return result;
}

std::string ConferenceName(uint8_t conference) {
  pc::TextFile file;
  if (!OpenConferenceFile(&file, ConferenceList(Drop().DropNode()))) return "";
  std::string result, line;
  // In fixed columns: CONFERENCE in 1-10, the number in 14-16, the name from 20,
  // at most 20 characters up to a blank, "_" for a blank.
  while (NextLine(&file, &line)) {
    if (!line.empty() && line[0] == ';') continue;
    if (line.empty()) break;
    if (line.compare(0, 10, "CONFERENCE") != 0) continue;
    const int number = ToInt(line.size() > 13 ? line.substr(13, 3) : "");
    if (number != conference) continue;
    std::string name = line.size() > 19 ? line.substr(19, 20) : "";
    name = name.substr(0, name.find(' '));
    for (char& c : name) if (c == '_') c = ' ';
    result = name;
    break;
  }
  CloseConferenceFile(&file);
  return result;
}

uint8_t LastDirNumber(uint8_t conference) {
  // A conference without a directory has no data file of its own.
  const std::string dir = ConferencePath(conference);
  if (dir.empty()) return 0;
  pc::TextFile file;
  if (!OpenConferenceFile(&file, InDirectory(dir, "CONFDATA." + std::to_string(Door().NodeNumber)))) return 0;
  // The highest number is kept in a byte: a number above 255 is compared whole
  // and kept as its low 8 bits.
  uint8_t highest = 0;
  std::string line;
  while (NextLine(&file, &line)) {
    if (!line.empty() && line[0] == ';') continue;
    if (UpperCase(WordAt(line, 1)) != "CONF_FILEPATH") continue;
    const int number = ToInt(WordAt(line, 2));
    if (number > highest) highest = static_cast<uint8_t>(number);
  }
  CloseConferenceFile(&file);
  return highest;
}

}  // namespace vellomar
