// The code expander (ExpandCodes): colour codes "@X1F", MCI codes "@USERNAME@",
// alignment ":A"/":B" and the acting codes, on a text from the fuzzer, in both
// passes, with and without a mask of characters other users wrote. The acting
// codes run: a pause is answered by the sysop's Enter at once, a delay passes on
// the virtual clock, a hang-up ends the program (caught here).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "door/door_session.h"
#include "door/drop_record.h"
#include "fuzz/fuzz_pc.h"
#include "output/code_expander.h"

using namespace vellomar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  fuzz::FuzzPc pc;
  pc.console->sysop_answers = true;
  fuzz::LocalLogon();
  const bool capture = in.ConsumeBool();
  // An ANSI caller, a plain-text one or one without a graphics mode; paging on or off.
  const uint8_t caller = in.ConsumeIntegral<uint8_t>();
  Drop().SetGraphics(caller % 3 == 0 ? "ANS" : caller % 3 == 1 ? "ASC" : "");
  Door().PagingOn = caller & 4;
  const bool masked = in.ConsumeBool();
  const uint64_t mask_bits = in.ConsumeIntegral<uint64_t>();
  const std::string text = in.ConsumeRemainingBytesAsString();
  LiteralMask mask;
  if (masked)
    for (size_t i = 0; i < text.size(); ++i) mask.push_back((mask_bits >> (i % 64)) & 1);
  fuzz::ExitCodeOf([&] {
    OutputPieces out = ExpandCodes(text, capture ? ExpandPass::kCapture : ExpandPass::kLive, mask);
    for (const std::string& p : out.piece)
      if (p.size() > 255) std::abort();  // each piece is a Pascal string
  });
  return 0;
}
