// Puts terminals back as they were found, however the program ends: at the normal
// end, when Halt() unwinds, and on a fatal signal (SIGTERM, SIGINT, SIGHUP,
// SIGQUIT, SIGSEGV, SIGABRT...), where only async-signal-safe calls are made.
// Also makes writing to a closed connection an error instead of SIGPIPE.
#pragma once

namespace pc {

// Installs the signal handlers once (idempotent). Called at boot.
void InstallTerminalGuard();

// Remembers the current modes of terminal `fd` (before the program changes them)
// and, optionally, a byte sequence to write to it on restore (e.g. leave the
// alternate screen, show the cursor). Restored in reverse order of saving. With
// `drop_input`, input typed but not read is dropped on restore (the sysop's
// keyboard: keys for the door must not reach the shell after it).
void SaveTerminalModes(int fd, const char* restore_sequence = nullptr, bool drop_input = false);
// Forgets the saved modes of `fd` without restoring them (the owner restored them
// itself and is about to close the descriptor, whose number may be reused).
void ForgetTerminalModes(int fd);
// Restores every saved terminal now and forgets them. Idempotent.
void RestoreTerminals();

}  // namespace pc
