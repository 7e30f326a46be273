#include "toplist/report.h"

#include "vellomar/door.h"
#include "toplist/report_text.h"

namespace vellomar {

const char kClosingField[] = " cALL aGAIN sOON ";
static_assert(sizeof(kClosingField) - 1 == 17, "the closing field is 17 characters");

namespace {

constexpr char kDownloadTitles[] =
    "  #  hANDLE         gROUP/lOCATION                dOWN bYTES   fILES   cALLS ";
constexpr char kUploadTitles[] =
    "  #  hANDLE         gROUP/lOCATION              uPLOAD bYTES   fILES   cALLS ";
static_assert(sizeof(kDownloadTitles) - 1 == 77 && sizeof(kUploadTitles) - 1 == 77,
              "the column titles fill the box");

// "vELLOMAR v1.o" and blanks: 30 characters.
const std::string kTitleField = PadRight("vELLOMAR v1.o", 30);

// Appends a piece that other users wrote (a handle, a location): its characters
// are marked in the line's mask; the mask covers the text up to the piece's end.
// Colour codes act in such a piece, so it is padded and cut by the characters it
// shows: every row keeps its 79 columns on screen.
void AddWritten(ReportLine* line, const std::string& piece) {
  line->literal.resize(line->text.size(), false);
  line->text += piece;
  line->literal.resize(line->text.size(), true);
}

// A line with nothing that other users wrote.
ReportLine Plain(const std::string& text) { return ReportLine{text, {}}; }

std::string Rule() { return std::string(77, '-'); }

ReportLine RankLine(int rank, const TopEntry& e, const ColourSlots& s) {
  ReportLine line;
  line.text = s[0] + "| " + s[3] + RankText(rank) + s[0] + ". " + s[4];
  AddWritten(&line, PadRightShown(e.handle, 14));
  line.text += " " + s[5];
  AddWritten(&line, PadRightShown(e.location, 24));
  line.text += " " + s[0] + ": " + s[6] + PadLeft(GroupedNumber(e.bytes), 13) + "  " + s[7] +
               PadLeft(GroupedNumber(e.files), 6) + "  " + s[8] + PadLeft(GroupedNumber(e.calls), 6) + " " + s[0] +
               "|";
  line.literal.resize(line.text.size(), false);
  return line;
}

}  // namespace

std::vector<ReportLine> ReportLines(const TopTable& table, const ColourSlots& s, bool download,
                                    const BbsTotals& totals) {
  std::vector<ReportLine> lines;
  lines.push_back(Plain("@CLS@" + s[0] + "." + Rule() + "."));
  lines.push_back(Plain(s[0] + "|" + s[1] + (download ? kDownloadTitles : kUploadTitles) + s[0] + "|"));
  lines.push_back(Plain(s[0] + "|" + Rule() + "|"));
  for (int p = 1; p <= kTopRanks; ++p) lines.push_back(RankLine(p, table[static_cast<size_t>(p - 1)], s));
  lines.push_back(Plain(s[0] + "|" + Rule() + "|"));
  lines.push_back(Plain(s[0] + "|" + s[1] + " uP:   " + PadLeft(GroupedNumber(totals.up_bytes), 13) + " bYTES / " +
                   PadLeft(GroupedNumber(totals.up_files), 7) + " fILES   : " + s[2] + kTitleField + s[0] + "|"));
  lines.push_back(Plain(s[0] + "|" + s[1] + " dOWN: " + PadLeft(GroupedNumber(totals.down_bytes), 13) + " bYTES / " +
                   PadLeft(GroupedNumber(totals.down_files), 7) + " fILES   : " + s[2] + "cALLS: " +
                   PadLeft(GroupedNumber(totals.calls), 6) + kClosingField + s[0] + "|"));
  lines.push_back(Plain(s[0] + "`" + Rule() + "'" + "@X07"));
  return lines;
}

void WriteReport(const std::vector<ReportLine>& lines) {
  for (const ReportLine& line : lines) PrintLine(line.text, line.literal);
}

}  // namespace vellomar
