// The door framework's name and version, as every banner of the framework shows
// them (the start-up notice, the closing lines of a shutdown, the notice of a
// missing FOSSIL driver): one name for the sysop wherever the door speaks.
#pragma once

#include <string_view>

namespace vellomar {

inline constexpr char kFrameworkName[] = "Vellomar Door Framework v1.0";

// A banner that names the framework begins with its name.
constexpr bool NamesTheFramework(std::string_view banner) { return banner.starts_with(kFrameworkName); }

}  // namespace vellomar
