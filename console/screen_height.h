// Alt-M: the sysop's local screen between 25 and 50 lines, keeping its content.
#pragma once

namespace vellomar {

void SwitchScreenHeight();

}  // namespace vellomar
