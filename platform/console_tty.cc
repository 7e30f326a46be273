// The `tty` console: draws the emulated screen in the terminal and reads its keys.
#include "platform/console.h"

namespace pc {

std::unique_ptr<Console> NewTtyConsole(std::string* error) {
  *error = "the terminal console is not available";
  return nullptr;
}

}  // namespace pc
