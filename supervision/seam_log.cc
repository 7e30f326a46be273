// The record of calls to the entry points that are not built yet.
#include "supervision/seam_log.h"

std::vector<std::string>& SeamLog() {
  static std::vector<std::string> log;
  return log;
}
