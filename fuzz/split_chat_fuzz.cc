// The split-screen chat with the caller's bytes from the fuzzer: text, Backspace,
// Enter, codes the caller types (which must stay text), lines that wrap and
// windows that scroll, on a FOSSIL or UART node, until the caller's bytes run out
// and the carrier drops.
#include <cstdlib>
#include <string>

#include "door/door_session.h"
#include "fuzz/fuzz_pc.h"
#include "supervision/chat.h"

using namespace vellomar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const bool screen = [] {
    // The BBS's split screen: the sysop's window above, the caller's below.
    std::string split = "@CLS@SPLIT TOP\r\n";
    for (int row = 2; row <= 10; ++row) split += "\r\n";
    split += std::string(10, '\xCD') + " SYSOP WINDOW\r\n";
    for (int row = 12; row <= 21; ++row) split += "\r\n";
    split += std::string(10, '\xCD') + " CALLER WINDOW\r\n";
    fuzz::PutFile("SPLIT.PCB", split);
    return true;
  }();
  (void)screen;
  fuzz::FuzzPc pc;
  fuzz::LocalLogon();
  Door().Strings[10 - 1] = "@X0B";
  Door().Strings[11 - 1] = "@X0E";
  fuzz::RemoveFile("LOG1.TXT");
  fuzz::CallerScript script(data + 1, size - 1);
  script.Attach(&pc, fuzz::RemoteCaller(&pc, (data[0] & 1) ? 2 : 1));
  const int code = fuzz::ExitCodeOf([] { SplitChat(); });
  if (code != 0) std::abort();  // the chat ends only with the lost carrier here
  return 0;
}
