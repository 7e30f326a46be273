// The conference files (CONFCFG / CONFDATA) are not read yet: every conference has
// no directory, no name and no file directories.
#include "door/conferences.h"

std::string ConferencePath(uint8_t conference) { return ""; }

std::string ConferenceName(uint8_t conference) { return ""; }

uint8_t LastDirNumber(uint8_t conference) { return 0; }
