// The BBS's conference files: a conference's directory, name and highest file
// directory number.
#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

std::string ConferencePath(uint8_t conference);
std::string ConferenceName(uint8_t conference);
uint8_t LastDirNumber(uint8_t conference);

}  // namespace vellomar
