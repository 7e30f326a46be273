// Whether a BBS data file is there at all, as the user file and the node
// statistics files are tested before they are opened: an entry of that name
// exists in its directory. Unlike pc::DosFileExists this is true for an entry
// that cannot be read (a directory, a file without read permission), so that
// opening it then fails as a fatal file error instead of passing for "missing".
#pragma once

#include <string>

namespace vellomar {

bool DosEntryExists(const std::string& dos_path);

}  // namespace vellomar
