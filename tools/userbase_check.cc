/*
 * Prints what the top list would make of a user base, using the setting and base readers of
 * toplist/. CheckUserBase puts a base named on the command line into the environment, reads the
 * setting, then reads the base into one BaseReading. The file list and the month, users, table and
 * totals sections are all printed from that reading, so they describe the same moment. The result
 * is 0 when the base could be read and 1 in every other case.
 */
#include "tools/userbase_check.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/dos/dos.h"
#include "platform/dos/process.h"
#include "platform/host/cp437.h"
#include "toplist/base_reading.h"
#include "toplist/cp437_text.h"
#include "toplist/enigma_base.h"
#include "toplist/report_text.h"
#include "toplist/synchronet_base.h"
#include "toplist/user_base_error.h"
#include "toplist/user_base_setting.h"

namespace vellomar {

namespace bbsfile {
namespace {

void Row(std::ostream& out, const std::string& name, const std::string& value) {
  std::string n = name;
  // resize cuts as well as pads, so a name has to stay under 14 characters to be whole and apart
  // from its value; the longest one used here, "  month file", has 12.
  n.resize(14, ' ');
  out << n << value << "\n";
}

// A count and what it counts, for the users' lines.
void CountRow(std::ostream& out, const std::string& name, int64_t count, const std::string& meaning) {
  // The indent counts toward the 14 columns, which leaves 12 for the name itself.
  std::string n = "  " + name;
  n.resize(14, ' ');
  out << n << PadLeft(std::to_string(count), 7) << "  " << meaning << "\n";
}

// Where a DOS path the setting names is, or would be made, on this machine (""
// when a directory on the way is missing), and why not.
std::string HostOf(const std::string& dos, int* r) {
  std::string host;
  *r = pc::ResolveDosPath(dos, true, &host);
  // An empty result stands for "no host path", and *r then holds the reason, which ListFiles turns
  // into its note.
  return *r == pc::kDosOk ? host : "";
}

// The path as the setting names it, and where that is when it says less (a DOS
// path, a name in the current directory).
std::string Where(const std::string& dos, const std::string& host) {
  if (host.empty()) return dos;
  std::error_code ec;
  // Made absolute and tidied by text alone, without asking the disk about the parts. A host path
  // db/x seen from /bbs is shown as /bbs/db/x; if the setting already says exactly that, the path
  // is printed once, without the arrow.
  const std::string whole = std::filesystem::absolute(host, ec).lexically_normal().string();
  const std::string shown = ec ? host : whole;
  return shown == dos ? dos : dos + " -> " + shown;
}

bool IsFile(const std::string& host) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts as a file. The empty path is
  // turned away first, since it means that the DOS path led nowhere.
  return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The files of the reading, each with its host path and whether it is there.
// The totals of Synchronet and its month file may be missing: all zeros, and a
// file the next run writes.
void ListFiles(const UserBaseSetting& s, const BaseReading& reading, std::ostream& out) {
  out << "Files:\n";
  for (const BaseFile& f : reading.files) {
    int r = pc::kDosOk;
    const std::string host = HostOf(f.path, &r);
    std::error_code ec;
    const bool there = IsFile(host);
    // Tested ahead of `optional` when the status is chosen, so a directory standing where the
    // month file belongs is reported as WRONG and not as merely absent.
    const bool other = !there && !host.empty() && std::filesystem::exists(host, ec);  // a directory, a device
    const bool optional = s.kind == UserBaseKind::kSynchronet && f.what != "users";
    const std::string status = there ? "ok" : other ? "WRONG" : optional ? "absent" : "MISSING";
    std::string note;
    if (other) note = " (not a file)";
    else if (!there && r != pc::kDosOk) note = " (" + std::string(pc::DosErrorText(r)) + ")";
    else if (!there && f.what == "totals") note = " (the totals count 0)";
    else if (!there && f.what == "month file") note = " (the next run of the top list writes it)";
    else if (!there) note = " (not found)";
    std::string what = f.what;
    // Pads short names to 12 columns but, unlike Row, never cuts a longer one.
    what.resize(std::max<size_t>(what.size(), 12), ' ');
    out << "  " << PadRight(status, 8) << what << Where(f.path, host) << note << "\n";
  }
}

void TellMonth(const UserBaseSetting& s, const BaseReading& reading, bool download, std::ostream& out) {
  // The prefix of the ENiGMA property and log names: a download ranking speaks of dl_total_bytes,
  // an upload ranking of ul_total_bytes.
  const std::string ul = download ? "dl" : "ul";
  if (s.all_time) {
    Row(out, "month", s.kind == UserBaseKind::kEnigma
                          ? "none: all time, the properties " + ul + "_total_bytes and " + ul + "_total_count"
                          : "none: all time, the totals in user.tab; no month file is used");
    return;
  }
  // For ENiGMA the month is a span of time over logged transfers, so its limits are printed in
  // local time and in UTC: a wrong time zone shows up here as shifted limits. For Synchronet it is
  // the growth over a stored start, so the state of the month file is told instead.
  if (s.kind == UserBaseKind::kEnigma) {
    const std::string tz = pc::GetEnv("TZ");
    Row(out, "month", reading.month + ", the calendar month of this machine's clock in local time (" +
                          (tz.empty() ? std::string("TZ not set: the system's time zone") : "TZ=" + tz) + ")");
    Row(out, "  from", reading.month_from + " (UTC " + reading.month_from_utc + ")");
    // The end is exclusive: a transfer logged at exactly this instant belongs to the next month,
    // so no entry counts in two months.
    Row(out, "  to", reading.month_to + " (UTC " + reading.month_to_utc + "), not included");
    Row(out, "  summed", "the user_event_log entries " + ul + "_file_bytes and " + ul + "_files in it");
    return;
  }
  Row(out, "month", reading.month + ", the growth since the month file's start of it (nothing written by this check)");
  const std::string next = "the next run of the top list ";
  std::string state;
  // Growth can be ranked only in the kThisMonth case, where the start of the current month is on
  // file. In the next three cases the start has yet to be written, which is why their texts
  // explain an empty table.
  switch (reading.month_file) {
    case MonthFileState::kThisMonth:
      state = "holds the start of " + reading.month + " (" + std::to_string(reading.month_file_users) +
              " users): each user ranks by what they added since";
      break;
    case MonthFileState::kNone:
      state = "no month yet: " + next + "writes every user's totals as the start of " + reading.month +
              ", so its table is empty";
      break;
    case MonthFileState::kOtherMonth:
      state = "holds " + reading.month_file_month + " (" + std::to_string(reading.month_file_users) + " users): " +
              next + "starts " + reading.month + " from every user's totals then, so its table is empty";
      break;
    case MonthFileState::kDamaged:
      state = "damaged (" + reading.month_file_problem + "): " + next + "rebuilds it as the start of " +
              reading.month + " and tells the sysop, so its table is empty";
      break;
    case MonthFileState::kNotLooked:
      break;
  }
  Row(out, "  month file", state);
}

void TellUsers(const UserBaseSetting& s, const BaseReading& reading, std::ostream& out) {
  const BaseCounts& c = reading.counts;
  // The users left out are worked out by subtraction: 120 read and 45 ranked gives 75 left out.
  // The rows below give the reasons as the base's reader counted them.
  Row(out, "users", std::to_string(c.read) + " read: " + std::to_string(c.ranked) + " ranked, " +
                        std::to_string(c.read - c.ranked) + " left out");
  if (s.kind == UserBaseKind::kEnigma) {
    CountRow(out, "deleted", c.deleted, "account_status 0, disabled");
    CountRow(out, "inactive", c.inactive, "account_status 1, awaiting the sysop");
    CountRow(out, "no account", c.no_account, "no account_status, or one ENiGMA does not give");
    // With an all-time ranking no month is looked at, so this reason cannot apply and its row is
    // dropped.
    if (!s.all_time) CountRow(out, "no month", c.no_month, "no transfer logged in the month");
  } else {
    CountRow(out, "deleted", c.deleted, "a deleted slot, or one without a name");
    CountRow(out, "inactive", c.inactive, "the inactive flag");
    CountRow(out, "hidden", c.hidden, "quiet mode, kept out of the BBS's lists of callers");
  }
}

// A column's text in code page 437, cut or padded to its width, for the terminal.
std::string Column(const std::string& cp437, size_t width) { return pc::Cp437ToUtf8(PadRight(cp437, width)); }

// The figure as the report shows it, and the base's own when the report's
// column cannot hold it.
std::string Figure(int32_t shown, int64_t held) {
  // The report's figure has 32 bits and the base's 64, so a total above 2147483647 cannot be the
  // same in both; the base's own number then follows in plain digits.
  std::string text = GroupedNumber(shown);
  if (held != shown) text += " (" + std::to_string(held) + " in the base)";
  return text;
}

// The ranks that hold a user, best first: the figures as the report's columns
// show them, then the whole handle and location (the report shows their first
// 14 and 24 characters).
void TellTable(const UserBaseSetting& s, const BaseReading& reading, bool download, std::ostream& out) {
  out << "The fifteen (" << (download ? "downloads" : "uploads") << ", "
      << (s.all_time ? std::string("all time") : reading.month) << "), as the report shows them:\n";
  // The header's widths match the rows below: 6 columns for the rank with its indent, then 14, 8
  // and 8, and two spaces before the handle. Change them together.
  out << "  rank         bytes   files   calls  " << Column("handle", kBaseTextLength + 1) << "location\n";
  int filled = 0;
  for (int p = 1; p <= kTopRanks; ++p) {
    const TopEntry& e = reading.ranking.table[p - 1];
    const int64_t held = reading.ranking.keys[p - 1];
    // The key is the 64-bit byte count the rank was won with. The first one that is not above 0
    // ends the table, which relies on the filled ranks standing together at the front.
    if (held <= 0) break;
    filled = p;
    std::string location = e.location;
    while (!location.empty() && location.back() == ' ') location.pop_back();
    out << "  " << PadLeft(std::to_string(p), 4) << PadLeft(GroupedNumber(e.bytes), 14)
        << PadLeft(GroupedNumber(e.files), 8) << PadLeft(GroupedNumber(e.calls), 8) << "  "
        << Column(e.handle, kBaseTextLength + 1) << pc::Cp437ToUtf8(location) << "\n";
    if (held != e.bytes) out << "        (" << held << " bytes in the base)\n";
  }
  // With 15 ranks, 12 filled gives "ranks 13 to 15: empty", 14 filled gives "rank 15: empty", and
  // a full table gets no such line.
  if (filled < kTopRanks)
    out << "  " << (filled + 1 == kTopRanks ? "rank " + std::to_string(kTopRanks)
                                            : "ranks " + std::to_string(filled + 1) + " to " +
                                                  std::to_string(kTopRanks))
        << ": empty\n";
}

void TellTotals(const BaseReading& reading, std::ostream& out) {
  const BaseTotals& t = reading.totals;
  // The totals cut down to what the report's columns hold; each is compared with the base's own
  // figure below, so a difference is shown and not hidden.
  const BbsTotals shown = ShownTotals(t);
  out << "Totals, as the report's last lines show them:\n";
  Row(out, "  up", Figure(shown.up_bytes, t.up_bytes) + " bytes, " + GroupedNumber(shown.up_files) + " files" +
                       (shown.up_files != t.up_files ? " (" + std::to_string(t.up_files) + " in the base)" : ""));
  Row(out, "  down", Figure(shown.down_bytes, t.down_bytes) + " bytes, " + GroupedNumber(shown.down_files) +
                         " files" +
                         (shown.down_files != t.down_files ? " (" + std::to_string(t.down_files) + " in the base)"
                                                           : ""));
  Row(out, "  calls", Figure(shown.calls, t.calls));
}

}  // namespace

int CheckUserBase(const std::string& named, bool download, std::ostream& out) {
  // The command line's base stands in for the environment's, read as the door reads it.
  if (!named.empty()) pc::SetEnv(kUsersSetting, named);
  const std::string users = pc::GetEnv(kUsersSetting);
  Row(out, "user base", users.empty() ? "(" + std::string(kUsersSetting) + " is not set)"
                                      : users + (named.empty() ? " (" + std::string(kUsersSetting) + ")"
                                                               : " (the command line)"));
  UserBaseSetting s;
  std::string why;
  if (!ReadUserBaseSetting(&s, &why)) {
    out << "WRONG   " << why << " (the top list ends with exit code 1)\n";
    return 1;
  }
  // A valid setting, but there is no foreign base to check, so this too ends with 1.
  if (s.kind == UserBaseKind::kThisBbs) {
    out << "none: the top list ranks this BBS's USERS.DAT (`bbsfile check <node>` shows its files); name a base "
           "with TOPLIST_USERS or `bbsfile check --users enigma:DIR`\n";
    return 1;
  }
  Row(out, "kind", s.kind == UserBaseKind::kEnigma ? "ENiGMA\xC2\xBD, its db directory"
                                                   : "Synchronet, its data directory; ctrl: " + s.ctrl_dir +
                                                         (pc::GetEnv("SBBSCTRL").empty() ? " (beside it)"
                                                                                         : " (SBBSCTRL)"));
  Row(out, "ranking", std::string(download ? "downloads" : "uploads") +
                          (s.all_time ? ", all time (" : ", this month (") + kRankSetting + "=" +
                          (s.all_time ? "total" : "month") + ")");

  // The clock is read once and handed to the reader, so the whole check works with one idea of the
  // current month, even when it runs across midnight.
  const pc::DateTime now = pc::NewRealClock()->Now();
  BaseReading reading;
  UserBaseFault fault;
  // kLookOnly asks the Synchronet reader to leave the month file as it is; the ENiGMA reader has
  // no such file and takes no such argument.
  const bool read = s.kind == UserBaseKind::kEnigma
                        ? ReadEnigmaBase(s, now, download, &reading, &fault)
                        : ReadSynchronetBase(s, now, download, MonthFileUse::kLookOnly, &reading, &fault);
  // Listed before the result of the read is tested, so that after a failure the user still sees
  // which file is missing or wrong.
  ListFiles(s, reading, out);
  if (!read) {
    out << "WRONG   user base " << fault.path << ": " << pc::Cp437ToUtf8(fault.what)
        << " (the top list ends with exit code " << fault.code << ")\n";
    return 1;
  }
  // From here on the read has succeeded; a failed one returned above, so no half-filled counts or
  // ranks are printed.
  TellMonth(s, reading, download, out);
  TellUsers(s, reading, out);
  TellTable(s, reading, download, out);
  TellTotals(reading, out);
  out << "The top list can rank from this base.\n";
  return 0;
}

}  // namespace bbsfile

}  // namespace vellomar
