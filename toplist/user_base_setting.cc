/*
 * Turns the environment into one UserBaseSetting, starting from defaults and stopping at the first
 * value it cannot use. Rank and month file are settled before the user base, so a bad rank fails
 * even when no other BBS is named. On failure the setting may be partly filled.
 */
#include "toplist/user_base_setting.h"

#include "platform/dos/process.h"

namespace vellomar {

const char* const kUsersSetting = "TOPLIST_USERS";
const char* const kRankSetting = "TOPLIST_RANK";
const char* const kMonthFileSetting = "TOPLIST_MONTH_FILE";

namespace {

constexpr char kDefaultMonthFile[] = "VELLOMAR.MON";

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Works on the text alone: "/sbbs/data/" gives "/sbbs", "/data" gives "/", and a bare "data" gives
// ".".
std::string ParentOf(const std::string& dir) {
  std::string d = dir;
  while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  const size_t at = d.find_last_of("/\\");
  if (at == std::string::npos) return ".";
  return at == 0 ? d.substr(0, 1) : d.substr(0, at);
}

}  // namespace

std::string PathUnder(const std::string& dir, const std::string& name) {
  const char sep = dir.find('/') != std::string::npos ? '/' : '\\';
  std::string n = name;
  if (sep == '\\')
    for (char& c : n)
      if (c == '/') c = '\\';
  if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) return dir + n;
  return dir + sep + n;
}

bool ReadUserBaseSetting(UserBaseSetting* s, std::string* why) {
  *s = UserBaseSetting{};
  const std::string users = pc::GetEnv(kUsersSetting);
  const std::string rank = Lower(pc::GetEnv(kRankSetting));
  if (rank == "total") {
    s->all_time = true;
  } else if (!rank.empty() && rank != "month") {
    *why = std::string(kRankSetting) + "=" + pc::GetEnv(kRankSetting) + ": write month or total";
    return false;
  }
  s->month_file = pc::GetEnv(kMonthFileSetting);
  if (s->month_file.empty()) s->month_file = kDefaultMonthFile;
  if (users.empty()) return true;

  const size_t colon = users.find(':');
  // Splitting at the first colon leaves a drive letter in the directory: "enigma:C:\db" gives
  // "enigma" and "C:\db". Without a colon the kind is empty and refused below, so colon + 1 is
  // valid later.
  const std::string kind = Lower(users.substr(0, colon == std::string::npos ? 0 : colon));
  if (kind == "enigma") {
    s->kind = UserBaseKind::kEnigma;
  } else if (kind == "synchronet") {
    s->kind = UserBaseKind::kSynchronet;
  } else {
    *why = std::string(kUsersSetting) + "=" + users +
           ": write enigma:DIR (ENiGMA's db directory) or synchronet:DIR (Synchronet's data directory)";
    return false;
  }
  s->dir = users.substr(colon + 1);
  if (s->dir.empty()) {
    *why = std::string(kUsersSetting) + "=" + users + ": the directory is missing after \"" + kind + ":\"";
    return false;
  }
  if (s->kind == UserBaseKind::kSynchronet) {
    s->ctrl_dir = pc::GetEnv("SBBSCTRL");
    if (s->ctrl_dir.empty()) s->ctrl_dir = PathUnder(ParentOf(s->dir), "ctrl");
  }
  return true;
}

}  // namespace vellomar
