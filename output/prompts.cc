#include "output/prompts.h"

#include <string>

#include "output/output_pipeline.h"

// The pause prompts wait on the caller's keyboard; until the key reader is in, they
// show nothing and return at once, so a text asking for a pause runs straight on.
void PausePrompt() {}

void MorePrompt() {}

void EraseBack(uint8_t n) {
  CursorBack(n);
  SendRaw(std::string(n, ' '));
  CursorBack(n);
}

void CursorBack(int n) { Print("\x1B[" + std::to_string(n) + "D"); }

void CursorTo(int column, int row) { Print("\x1B[" + std::to_string(row) + ";" + std::to_string(column) + "H"); }

std::string ReadLine(int max_length) { return ""; }
