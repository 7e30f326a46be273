// The whole framework back to a fresh program's state (framework_reset.h).
#include "door/framework_reset.h"

#include "comm/comm_port.h"
#include "comm/held_send.h"
#include "console/local_console.h"
#include "door/bbs_files.h"
#include "door/door_program.h"
#include "door/door_session.h"
#include "door/fatal_error.h"
#include "door/start_options.h"
#include "output/code_expander.h"
#include "output/prompts.h"

namespace vellomar {

// Each module with run-time state resets its own part here, while the custom texts and start
// options are emptied in place through their accessors. State added to the framework later needs
// its own call in this list.
void ResetFramework() {
  ResetDoorSession();
  ResetAnsiState();
  CommInitialise();
  SetHeldSendActions({});
  ResetPromptMark();
  ResetFatalErrorReport();
  ResetDropFileNotRead();
  CustomTexts().clear();
  CommandLineStart() = StartOptions{};
  ResetDoorProgram();
}

}  // namespace vellomar
