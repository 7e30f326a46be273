// Writing a BBS file so that the BBS never sees half of it: the new bytes go to a
// temporary file in the same directory, which is flushed to the disk and then
// renamed over the old file in one step. A failure anywhere leaves the old file
// as it was and no temporary file behind.
#pragma once

#include <string>

namespace vellomar {

namespace bbsfile {

// Replaces (or creates) the host file `path` with `bytes`. An existing file keeps
// its permissions, its owner and its group (a write that cannot give the new file
// the old one's owner and group fails, and the old file stays); a symbolic link is
// followed, so the file it names is replaced. Returns false with a message in
// *error.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* error);

// Creates the host file `path` with `bytes` as ReplaceFile does, but only while
// there is none: when another program made it first, nothing is written, *existed
// is set and the result is false with no message.
bool CreateFileOnce(const std::string& path, const std::string& bytes, bool* existed, std::string* error);

}  // namespace bbsfile

}  // namespace vellomar
