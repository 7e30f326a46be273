#include "door/string_table.h"

#include <array>

#include "door/door_session.h"
#include "door/fatal_error.h"
#include "door/record_bytes.h"
#include "platform/dos/record_file.h"

namespace vellomar {

namespace {
constexpr int kEntries = 200;
// Entries 1 to 150 must be there; 151 to 200 may be missing.
constexpr int kRequiredEntries = 150;
constexpr size_t kRecordSize = 256;
}  // namespace

int LoadStringTable() {
  std::vector<std::string>& strings = Door().Strings;
  strings.assign(kEntries, std::string());
  const std::string path = Config().SystemDir() + "\\STRS" + std::to_string(Caller().Language()) + "." +
                           std::to_string(Door().NodeNumber);
  pc::RecordFile file;
  Door().StringTableOpened = false;
  int r = file.Open(path, kRecordSize);
  if (r != pc::kDosOk) return r;
  Door().StringTableOpened = true;

  std::array<uint8_t, kRecordSize> rec{};
  int result = 0;
  for (int k = 0; k < kEntries; ++k) {
    r = file.Read(rec.data());
    if (r != pc::kDosOk) {
      if (k < kRequiredEntries) FatalIoError(r, path, "reading");
      result = 1;
      break;
    }
    strings[static_cast<size_t>(k)] = GetText(rec.data(), 0, 255);
  }
  r = file.Close();
  if (r != pc::kDosOk) FatalIoError(r, path, "closing");
  return result;
}

std::string BuiltInString(int16_t index) {
  switch (index) {
    case 10: return "@X0B";
    case 11: return "@X0E";
    case 71: return "@X0E(@X0FPress any key to continue@X0E)@X07";
    case 72: return "@X0EMore? @X0F[Enter]@X0E yes, @X0FN@X0E stop, @X0FNS@X0E non-stop:@X07";
    case 73: return "@X0BThe sysop picks a file to show you, one moment...@X07";
    case 74: return "@X0BHere it is:@X07";
    case 200: return "@X0C*** Less than three minutes left in this call! ***@X07";
    default: return "";
  }
}

std::string GetString(int16_t index) {
  if (index < 1 || index > kEntries) return "STRINGBASE ERROR! INDEX OUT OF RANGE!";
  // A door started from another BBS's drop file, or a local caller, has no BBS
  // string table unless its settings name one: the kit's prompts then speak with
  // their own texts instead of saying nothing.
  if (Door().FromForeignDrop && !Door().StringTableOpened) return BuiltInString(index);
  const std::vector<std::string>& strings = Door().Strings;
  size_t at = static_cast<size_t>(index - 1);
  return at < strings.size() ? strings[at] : std::string();
}

}  // namespace vellomar
