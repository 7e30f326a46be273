// The end of the program by a failed file operation: the run-time error report on
// the local screen (and standard error), the comm port, its receive handler and the
// break vectors released, the terminal restored, and the I/O error number as the
// exit code.
#pragma once

#include <string>

namespace vellomar {

// `dos_path` names the file, `operation` what was done ("reading", "opening"...).
[[noreturn]] void FatalIoError(int error, const std::string& dos_path, const std::string& operation);

}  // namespace vellomar
