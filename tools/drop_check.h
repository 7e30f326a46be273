// `bbsfile check --drop PATH`: what the door reads from another BBS's drop file
// (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF) when DOOR_DROP names it: the kind, the
// line and the caller, one field a line, or the refusal the door would give.
#pragma once

#include <ostream>
#include <string>

namespace vellomar {

namespace bbsfile {

// Writes the report for the drop file at `path` (a host path, or a DOS path
// through the drive settings) to `out`. Returns 0 when the door would start from
// it, 1 when it is missing or refused (the reason is in the report).
int CheckDropFile(const std::string& path, std::ostream& out);

}  // namespace bbsfile

}  // namespace vellomar
