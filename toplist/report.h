// The report: a box 79 characters wide on screen with a three-line header, the
// fifteen ranks and a four-line footer with the BBS totals, 22 lines in all.
#pragma once

#include <string>
#include <vector>

#include "output/code_expander.h"
#include "toplist/colour_file.h"
#include "toplist/node_totals.h"
#include "toplist/top_table.h"

namespace vellomar {

// One line as handed to PrintLine: the text with its colour codes, and the mask
// that marks the characters other users wrote (handle and location), in which
// only colour codes may act.
struct ReportLine {
  std::string text;
  LiteralMask literal;  // empty, or one entry per character of `text`
};

// The 17 characters at the end of the calls total: the door's sign-off.
extern const char kClosingField[];

// The 22 lines in order: header (it begins with "@CLS@"), ranks 1 to 15, footer
// (it ends with "@X07", back to light grey).
std::vector<ReportLine> ReportLines(const TopTable& table, const ColourSlots& slots, bool download,
                                    const BbsTotals& totals);

// Writes the lines to the caller and the local screen with PrintLine.
void WriteReport(const std::vector<ReportLine>& lines);

}  // namespace vellomar
