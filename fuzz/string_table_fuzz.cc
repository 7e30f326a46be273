// The BBS's string table STRS1.1 from the fuzzer's bytes: loaded as at start-up,
// then every entry fetched and shown through the output path the prompts use (the
// entries hold colour and MCI codes). A table needs 150 records of 256 bytes
// before anything is kept, so the file is built from a short input: the rest of
// the input after its first byte, split at each line feed, spells records in
// turn, each piece's first byte being the record's length byte as stored (any
// value) and the rest its characters; the first byte, b, adds b % 201 empty
// records after them, and for b of 201 and more a last piece of 100 bytes, so
// that the file can end inside a record.
#include <cstdlib>
#include <string>

#include "door/door_session.h"
#include "door/string_table.h"
#include "fuzz/fuzz_pc.h"
#include "output/output_pipeline.h"

using namespace vellomar;

namespace {

std::string TableFile(const uint8_t* data, size_t size) {
  if (size == 0) return "";
  std::string file, piece;
  for (size_t i = 1; i <= size; ++i) {
    if (i < size && data[i] != '\n') {
      piece += static_cast<char>(data[i]);
      continue;
    }
    piece.resize(256, '\0');
    file += piece;
    piece.clear();
  }
  file.append(data[0] % 201 * 256, '\0');
  if (data[0] > 200) file.append(100, 'x');
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PutFile("STRS1.1", TableFile(data, size));
  fuzz::FuzzPc pc;
  pc.console->sysop_answers = true;
  fuzz::LocalLogon();
  fuzz::ExitCodeOf([&] {
    const int result = LoadStringTable();
    if (result != 0 && result != 1) std::abort();  // it opened, so 0 or 1 (or fatal)
    for (int16_t k = 0; k <= 201; ++k) {
      const std::string entry = GetString(k);
      if (k >= 1 && k <= 200 && entry.size() > 255) std::abort();
      if (k >= 1 && k <= 200 && !entry.empty()) Print(entry);
    }
  });
  return 0;
}
