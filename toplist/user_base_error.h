// The end of the top list when another BBS's user base cannot be used: one line
// for the sysop ("■ User base <path>: <what is wrong>") on the local screen (and
// standard error when it is not shown), the port and the break vectors released
// as after a fatal file error, and the exit code: the DOS error number of what
// happened (2 not found, 3 path not found, 5 no access or the BBS kept its lock),
// or 13, "invalid data", for a file that is there but damaged.
#pragma once

#include <string>

namespace vellomar {

constexpr int kBaseNotFound = 2;
constexpr int kBasePathNotFound = 3;
constexpr int kBaseNoAccess = 5;
constexpr int kBaseDamaged = 13;

[[noreturn]] void FailUserBase(int exit_code, const std::string& path, const std::string& what);

}  // namespace vellomar
