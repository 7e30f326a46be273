// A real terminal for tests: a private tmux server with one pane of a given size,
// in which a command runs as in the sysop's terminal. The pane stays after the
// command ends so that the last screen and the exit status can be read.
#pragma once

#include <cstddef>
#include <string>

namespace vellomar {

namespace testing_support {

class TmuxPane {
 public:
  TmuxPane(int columns, int rows);
  ~TmuxPane();  // kills the private server
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Starts `shell_command` (run by /bin/sh) in the pane.
  bool Start(const std::string& shell_command);
  // Waits until the command has ended (at most timeout_ms); true when it did.
  bool WaitExit(int timeout_ms);
  // The exit status of the ended command, -1 when unknown.
  int ExitStatus();
  // The pane's text with its history (rows joined by "\n"); with `escapes`, SGR
  // colour sequences too.
  std::string Capture(bool escapes = false);
  // Waits until the pane shows `text` (at most timeout_ms).
  bool WaitFor(const std::string& text, int timeout_ms);
  // Waits until the pane's text has not changed for still_ms (at most timeout_ms):
  // the program has stopped drawing, held by a full line or waiting for a key.
  bool WaitStill(int still_ms, int timeout_ms);
  // Waits until at least `bytes` typed keys wait unread in the pane's terminal
  // (the program there has not read them yet; at most timeout_ms).
  bool WaitTypedAhead(size_t bytes, int timeout_ms);
  // tmux send-keys with the given key names (e.g. "F1", "M-x", "Enter").
  void SendKeys(const std::string& keys);
  // Types `text` as it stands, each character a key.
  void SendText(const std::string& text);
  // True once the command has rung the terminal's bell (tmux's bell flag of the
  // window, which stays set while nobody looks at the window).
  bool BellRang();

 private:
  std::string Tmux(const std::string& args);
  std::string socket_;
  int columns_, rows_;
};

}  // namespace testing_support

}  // namespace vellomar
