// What a browser may send to the web seat (tools/web/browser_input.h): any bytes
// as a WebSocket text message. Whatever comes, the check ends without a fault;
// a message it takes as a key holds only BIOS codes the PC keyboard makes, and
// nothing longer than a message may be is taken.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/web/browser_input.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  web::BrowserMessage m;
  std::string why;
  const bool taken = web::ParseBrowserMessage(text, &m, &why);
  if (taken && size > web::kMaxBrowserMessage) std::abort();
  if (!taken && why.empty()) std::abort();
  if (taken && m.kind == web::BrowserMessage::Kind::kKey)
    for (uint16_t code : m.keys)
      if (code == 0) std::abort();
  return 0;
}
