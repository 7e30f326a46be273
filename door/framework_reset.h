// A clean door in this process: every piece of the framework's run-time state,
// the door state and what the rooms keep beside it, as a fresh program has it.
// The in-process tests start each case from it, so a case that ended between a
// set and a clear leaves nothing to the next.
#pragma once

namespace vellomar {

// The door state (DoorSession), the local ANSI interpreter, the comm port's hold,
// the UART driver and the held sends with their actions, the prompt mark, the
// fatal error report, the drop file not read, the custom texts, the command
// line's start options and the door program's name, arguments and own settings.
void ResetFramework();

}  // namespace vellomar
