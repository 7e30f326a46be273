// Puts terminals back as they were found, however the program ends: at the normal
// end, when Halt() unwinds, and on a fatal signal (SIGQUIT, SIGSEGV, SIGABRT...),
// where only async-signal-safe calls are made (on a stack of their own, so that
// a stack overflow is restored from too). Also makes writing to a closed
// connection an error instead of SIGPIPE (a SIGPIPE sent to the door is ignored:
// the write that fails tells the wire its line is gone).
//
// SIGHUP, SIGTERM and SIGINT while a caller's line is open are the line's end as
// the BBS or the system sees it: the first one takes the line away (every open
// wire then reports no carrier and drops what it is given), so the door ends as
// on a lost carrier, through its own shutdown, with the node file written, the
// port closed and the terminal restored. Without an open line, or at a second
// such signal, the program ends at once as on a fatal signal.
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

// A file the program made that must not outlive it (the sysop's socket of a
// headless door): removed with the terminals, at the normal end and on a fatal
// signal. One at a time; `path` is copied (at most 255 bytes). Forget it with
// ForgetFileOnExit once the owner removed it itself.
void RemoveFileOnExit(const char* path);
void ForgetFileOnExit();

// A wire on a real line opens and closes; `read_fd` is the descriptor the
// machine waits on for the caller's bytes. While one is open, a hang-up signal
// takes the lines away instead of ending the program, and wakes a door that is
// about to wait on them: a socket is shut for reading, a pipe replaced by one at
// its end (a terminal or serial line wakes by itself when it hangs up, or at the
// wire's next look at its modem lines).
// `modem_lines`: a serial line whose DTR drives a modem.
void LineOpened(int read_fd, bool modem_lines = false);
void LineClosed(int read_fd);
// True once a hang-up signal has taken the lines and none of the open lines
// has modem lines: the call is over, and no modem waits for a pause of the
// door's (a hang-up's DTR pause takes no time then).
bool PausesAreForNobody();
// A line on descriptors `in_fd` and `out_fd` opened: when standard error is the
// same file as either (the caller's terminal or socket), it stays known as the
// caller's line for the rest of the program, after the line closes too.
void NoteLineFiles(int in_fd, int out_fd);
bool StderrIsALine();
namespace internal {
extern volatile int g_line_hung_up;  // the signal's number, set by the signal handler only
extern volatile int g_end_pending;   // set by the signal handler only
}
// A descriptor that turns readable when a hang-up or end signal comes, for the
// machine's wait: a signal that comes just before the wait begins still ends
// it at once (the lines of a terminal give no other sign). -1 before the guard
// is installed. DrainSignalWake takes what made it readable.
int SignalWakeFd();
void DrainSignalWake();

// True once a hang-up signal has taken the lines away: a wire then has no
// carrier. (Read on the wires' paths, so it is one load.)
inline bool LineHangUpSignalled() { return internal::g_line_hung_up != 0; }
// The signal that took the lines away (SIGHUP, SIGTERM or SIGINT), or 0.
inline int LineHangUpSignal() { return internal::g_line_hung_up; }

// The end by a signal from outside (SIGQUIT, a second hang-up signal, or one
// with no line open) waits for the program's last act (SetEndBySignal in
// process.h) when one is set: the handler only notes the signal and wakes the
// program's wait; the machine's next wait calls EndBySignalNow, which runs the
// act, restores the terminals and lets the signal end the program as before.
// Without a wait within two seconds the signal ends the program from the
// handler, without the act. Crashes (SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL)
// end at once: nothing of the program's state can be trusted then.
inline bool EndBySignalPending() { return internal::g_end_pending != 0; }
// The line that tells how the run ended, for such an end: called by
// EndBySignalNow after the last act, with the signal. Null: none.
void SetEndLineBySignal(void (*end_line)(int sig));
[[noreturn]] void EndBySignalNow();

}  // namespace pc
