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
  int r = file.Open(path, kRecordSize);
  if (r != pc::kDosOk) return r;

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

std::string GetString(int16_t index) {
  if (index < 1 || index > kEntries) return "STRINGBASE ERROR! INDEX OUT OF RANGE!";
  const std::vector<std::string>& strings = Door().Strings;
  size_t at = static_cast<size_t>(index - 1);
  return at < strings.size() ? strings[at] : std::string();
}

}  // namespace vellomar
