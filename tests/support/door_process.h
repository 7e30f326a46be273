// Running the real door binary (and the bbsfile tool) as a sysop would: as a child
// process with its own environment, in a temporary BBS directory.
#pragma once

#include <string>
#include <vector>

namespace vellomar {

namespace testing_support {

struct ProcessResult {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs `argv` in directory `cwd` with exactly `env` as its environment (plus PATH),
// standard input from `input`, and waits at most `timeout_ms`; a child still
// running then is killed and the result has exit_code -1. With `hold_input` the
// child's standard input stays open (after `input`) until it ends, as a caller's
// connection does.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& cwd, const std::string& input = "", int timeout_ms = 20000,
                         bool hold_input = false);

// Starts `argv` in directory `cwd` with exactly `env` as its environment, standard
// input and output on /dev/null and standard error into the file `err_path`, and
// does not wait: the child's process id (the test waits for it).
int SpawnInDirectory(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& cwd, const std::string& err_path);

// The built programs.
std::string DoorBinary();
std::string BbsfileBinary();

// Writes `json` to a file and converts it with `bbsfile write --replace <kind>` to
// `out_path` (a whole new file, whatever was there).
// Fails the current test when the tool fails.
void WriteBbsFile(const std::string& kind, const std::string& json, const std::string& out_path);

}  // namespace testing_support

}  // namespace vellomar
