// A change to a BBS file that no other bbsfile write can cut into: the old file
// is locked (an exclusive flock on it) from before it is read until the new one
// is in its place, so two writers at once each see the other's change. The lock is
// bbsfile's own; the door and the BBS take none (they open their files shared, as
// DOS does with access code 42h), and they never see half a file because the new
// one is renamed into place whole (replace_file.h).
//
// What is no regular file (a FIFO, a device) or is read-only is refused unless
// forced: forced, a read-only file is written all the same and stays read-only,
// and what is no regular file is replaced by one, unread.
#pragma once

#include <functional>
#include <string>

namespace vellomar {

namespace bbsfile {

// The new bytes from the old ones; `old` is null when there is no file (or it is
// replaced unread).
using MakeBytes = std::function<std::string(const std::string* old)>;

// Rewrites (or creates) the host file `path` with what `make` gives. With
// `read_old` false the old bytes are not read (`make` gets null). False with a
// message in *error; the file is then as it was.
bool UpdateFile(const std::string& path, bool force, bool read_old, const MakeBytes& make, std::string* error);

}  // namespace bbsfile

}  // namespace vellomar
