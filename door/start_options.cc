// The command line's start options of this run (start_options.h).
#include "door/start_options.h"

namespace vellomar {

StartOptions& CommandLineStart() {
  static StartOptions options;
  return options;
}

}  // namespace vellomar
