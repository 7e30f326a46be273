/*
 * Tests a path by resolving it and looking only at the result code; the host path is dropped.
 */
#include "toplist/dos_entry.h"

#include "platform/dos/dos.h"

namespace vellomar {

bool DosEntryExists(const std::string& dos_path) {
  std::string host;
  return pc::ResolveDosPath(dos_path, false, &host) == pc::kDosOk;
}

}  // namespace vellomar
