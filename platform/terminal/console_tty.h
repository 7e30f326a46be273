// The `tty` console: the emulated screen drawn in the terminal the program runs in
// (standard input and output), the keys typed there into the keyboard buffer.
#pragma once

#include <memory>
#include <string>

#include "platform/cpu/console.h"

namespace pc {

// Returns null and sets *error when the terminal cannot be used.
std::unique_ptr<Console> NewTtyConsole(std::string* error);

}  // namespace pc
