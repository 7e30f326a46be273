// The end of the top list when another BBS's user base cannot be used: one line
// for the sysop ("■ User base <path>: <what is wrong>") on the local screen (and
// standard error when it is not shown), the port and the break vectors released
// as after a fatal file error, and the exit code: the DOS error number of what
// happened (2 not found, 3 path not found, 5 no access or the BBS kept its lock),
// or 13, "invalid data", for a file that is there but damaged. The readers
// return what is wrong as a UserBaseFault, so that a check can tell it too; the
// top list ends with it.
#pragma once

#include <string>

namespace vellomar {

constexpr int kBaseNotFound = 2;
constexpr int kBasePathNotFound = 3;
constexpr int kBaseNoAccess = 5;
constexpr int kBaseDamaged = 13;

// What stops a reading of a user base: the exit code above, the file, what is wrong.
struct UserBaseFault {
  int code = 0;
  std::string path;
  std::string what;
};

[[noreturn]] void FailUserBase(int exit_code, const std::string& path, const std::string& what);
[[noreturn]] inline void FailUserBase(const UserBaseFault& fault) { FailUserBase(fault.code, fault.path, fault.what); }

}  // namespace vellomar
