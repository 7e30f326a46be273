#include "tools/node_check.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/bbs_config.h"
#include "door/bbs_files.h"
#include "door/drop_record.h"
#include "door/startup.h"
#include "output/text_utils.h"
#include "platform/chips/com_ports.h"
#include "platform/dos/dos.h"
#include "platform/dos/process.h"
#include "platform/settings/settings_check.h"

namespace vellomar {

namespace bbsfile {
namespace {

namespace fs = std::filesystem;

enum class Need {
  kRequired,  // read by the door; missing is a misconfiguration
  kOptional,  // read when it is there
  kWritten,   // created or appended to by the door: its directory must be there
  kDirectory, // a directory the door shows files from, when it is there
};

struct Checker {
  std::ostream& out;
  int problems = 0;

  // The drive letter of a DOS path, or 0.
  static char DriveOf(const std::string& dos) {
    if (dos.size() >= 2 && dos[1] == ':' && std::isalpha(static_cast<unsigned char>(dos[0])))
      return static_cast<char>(std::toupper(static_cast<unsigned char>(dos[0])));
    return 0;
  }

  // Why a path does not resolve, naming the setting to look at.
  static std::string PathNotFound(const std::string& dos) {
    const char drive = DriveOf(dos);
    if (drive != 0) {
      const std::string setting = std::string("DOOR_DRIVE_") + drive;
      const std::string root = pc::GetEnv(setting);
      if (root.empty()) return std::string("drive ") + drive + ": is not mapped: set " + setting;
      std::string rest = dos.substr(2);
      for (char& c : rest)
        if (c == '\\') c = '/';
      return (fs::path(root) / fs::path(rest).relative_path()).string() + " (" + setting + "=" + root +
             "): a directory on the way is missing";
    }
    return "a directory on the way is missing";
  }

  // One line: the status, what the file is, the DOS path and where it is on this
  // machine. Returns true when the entry is there.
  bool Line(const std::string& what, const std::string& dos, Need need) {
    std::string host;
    const int r = pc::ResolveDosPath(dos, need == Need::kWritten, &host);
    std::string status, where;
    bool there = false;
    if (r == pc::kDosPathNotFound) {
      where = PathNotFound(dos);
    } else {
      std::error_code ec;
      where = host;
      if (need == Need::kDirectory) {
        there = r == pc::kDosOk && fs::is_directory(host, ec);
        if (r == pc::kDosOk && !there) where += " (not a directory)";
      } else if (need == Need::kWritten) {
        there = r == pc::kDosOk;
        const bool exists = fs::exists(host, ec);
        const std::string why = there ? WhyNotWritable(host, exists) : "";
        if (!why.empty()) {
          where += " (cannot be written: " + why + ")";
          status = "WRONG";
          ++problems;
        } else if (!exists) {
          where += " (the door creates it)";
        }
      } else {
        there = r == pc::kDosOk && fs::is_regular_file(host, ec);
        if (r == pc::kDosOk && !there) where += " (not a file)";
      }
      if (!there && r == pc::kDosFileNotFound) where += " (not found)";
    }
    const bool needed = need == Need::kRequired || need == Need::kWritten;
    if (!status.empty()) {
      // told above
    } else if (there) {
      status = "ok";
    } else if (needed) {
      status = "MISSING";
      ++problems;
    } else {
      status = "absent";
    }
    std::string label = what;
    label.resize(std::max<size_t>(label.size(), 16), ' ');
    status.resize(8, ' ');
    out << "  " << status << label << dos << "\n" << std::string(26, ' ') << "-> " << where << "\n";
    return there;
  }

  // Why the door, running as this user, could not write the file at `host` (made
  // anew beside it and renamed, or appended to): "" when it could. A read-only
  // file system, a directory or file this user may not write, no free space.
  static std::string WhyNotWritable(const std::string& host, bool exists) {
    const fs::path file(host);
    const std::string dir = file.has_parent_path() ? file.parent_path().string() : ".";
    struct statvfs vfs;
    if (statvfs(dir.c_str(), &vfs) == 0) {
      if (vfs.f_flag & ST_RDONLY) return "the file system of " + dir + " is mounted read-only";
      if (static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize < kSpaceForOneWrite)
        return "no free space on the file system of " + dir;
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) return "the directory " + dir + " is read-only for this user";
    if (exists && access(host.c_str(), W_OK) != 0) return "the file is read-only for this user";
    return "";
  }
  // The least room a written file needs: one block of the file system.
  static constexpr uint64_t kSpaceForOneWrite = 4096;

  // A whole record at the start of a host file; false when it cannot be read.
  static bool ReadRecord(const std::string& dos, uint8_t* record, size_t size) {
    std::string host;
    if (pc::ResolveDosPath(dos, false, &host) != pc::kDosOk) return false;
    std::ifstream in(host, std::ios::binary);
    in.read(reinterpret_cast<char*>(record), static_cast<std::streamsize>(size));
    return static_cast<size_t>(in.gcount()) == size;
  }
};

std::string Hex(unsigned v) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[v % 16]);
    v /= 16;
  } while (v != 0);
  return s + "h";
}

// The wire a COM port's setting attaches, for the report: the door's own
// message when it would refuse the setting.
std::string WireText(int com) {
  const std::string setting = "DOOR_COM" + std::to_string(com);
  const std::string wire = pc::GetEnv(setting);
  if (wire.empty()) return setting + " is not set: no wire, the caller would get nothing";
  const std::string refused = pc::CheckPortWireSetting(com, wire);
  if (!refused.empty()) return refused;
  return setting + "=" + wire;
}

// Whether COM`com` has a wire the door would take.
bool Wired(int com) {
  const std::string wire = pc::GetEnv("DOOR_COM" + std::to_string(com));
  return !wire.empty() && pc::CheckPortWireSetting(com, wire).empty();
}

// The status of a port's wire: ok, MISSING (not set), or WRONG (refused; counted
// among the settings already). Counts a missing one.
std::string WireStatus(int com, Checker* c) {
  if (Wired(com)) return "ok      ";
  if (!pc::GetEnv("DOOR_COM" + std::to_string(com)).empty()) return "WRONG   ";
  ++c->problems;
  return "MISSING ";
}

// The PC's settings as the door reads them at boot, in the door's words: a
// setting the door refuses (it would end with exit code 1) and the warnings for
// DOOR_ names it does not know.
void CheckSettings(Checker* c) {
  const pc::SettingsReport report = pc::CheckSettings();
  c->out << "Settings:\n";
  for (const std::string& error : report.errors) c->out << "  WRONG   " << error << "\n";
  for (const std::string& warning : report.warnings) c->out << "  warning " << warning << "\n";
  if (report.errors.empty() && report.warnings.empty()) c->out << "  ok      the door takes every DOOR_ setting\n";
  c->problems += static_cast<int>(report.errors.size());
}

void CheckPort(const BbsConfig& config, const DropRecord& drop, Checker* c) {
  std::ostream& out = c->out;
  const int32_t speed = config.ConnectSpeed();
  out << "Port:\n";
  if (speed == 0) {
    out << "  ok      ConnectSpeed 0: a local logon, no port is opened\n";
    return;
  }
  const int driver = config.CommDriver();
  const int com = config.ComPort();
  out << "          ConnectSpeed " << speed << ", CommDriver " << driver
      << (driver == 1 ? " (FOSSIL)" : driver == 2 ? " (UART)" : " (none: 1 FOSSIL, 2 UART)") << ", ComPort " << com
      << "\n";
  if (drop.LocalOnly()) out << "          the drop file's LocalOnly is set: nothing is sent to the port\n";
  if (driver == 1) {
    const std::string fossil = pc::GetEnv("DOOR_FOSSIL");
    if (fossil == "off") {
      out << "  MISSING FOSSIL driver: DOOR_FOSSIL=off, the door would stop (\"Fossil driver is not loaded\")\n";
      ++c->problems;
      return;
    }
    if (com < 1 || com > 8) {
      out << "  MISSING FOSSIL port " << com << ": no such port\n";
      ++c->problems;
      return;
    }
    out << "  " << WireStatus(com, c) << "FOSSIL port " << com << " (COM" << com << "): " << WireText(com) << "\n";
    return;
  }
  if (driver != 2) {
    out << "  MISSING no comm driver: CommDriver must be 1 (FOSSIL) or 2 (UART)\n";
    ++c->problems;
    return;
  }
  // The UART the driver programs: the standard one of ComPort, or the override.
  unsigned base = com >= 1 && com <= 8 ? pc::StandardComBase(com) : 0;
  unsigned irq = com >= 1 && com <= 8 ? static_cast<unsigned>(pc::StandardComIrq(com)) : 0;
  std::string from = "COM" + std::to_string(com) + "'s standard address";
  if (config.IrqOverride() != 0) {
    base = static_cast<uint16_t>(ToInt(config.BaseOverride()));
    irq = config.IrqOverride();
    from = "the configuration's BaseOverride \"" + config.BaseOverride() + "\" and IrqOverride";
  }
  out << "          UART at base " << Hex(base) << ", IRQ " << irq << " (" << from << ")\n";
  // Which COM port of this PC answers there: one moved by DOOR_COMn_BASE first.
  int answering = 0, answering_irq = 0;
  for (int pass = 0; pass < 2 && answering == 0; ++pass) {
    for (int n = 1; n <= 8 && answering == 0; ++n) {
      const std::string name = "DOOR_COM" + std::to_string(n);
      const std::string moved = pc::GetEnv(name + "_BASE");
      // The settings read as the door reads them (a refused one answers nowhere).
      uint16_t at = 0;
      if (pass == 0 && !(!moved.empty() && pc::CheckPortBaseSetting(n, moved, &at).empty() && at == base)) continue;
      if (pass == 1 && !(moved.empty() && pc::StandardComBase(n) == base)) continue;
      answering = n;
      int line = pc::StandardComIrq(n);
      const std::string irq_setting = pc::GetEnv(name + "_IRQ");
      if (!irq_setting.empty()) pc::CheckPortIrqSetting(n, irq_setting, &line);
      answering_irq = line;
    }
  }
  if (base == 0 || answering == 0) {
    out << "  MISSING no COM port of this PC answers at " << Hex(base) << ": set DOOR_COMn_BASE=" << Hex(base)
        << " (and DOOR_COMn_IRQ=" << irq << ") for the port whose wire is the caller's\n";
    ++c->problems;
    return;
  }
  out << "  " << WireStatus(answering, c) << "COM" << answering << " answers there: " << WireText(answering) << "\n";
  if (static_cast<unsigned>(answering_irq) != irq) {
    out << "  MISSING COM" << answering << " raises IRQ " << answering_irq << ", the driver waits on IRQ " << irq
        << ": set DOOR_COM" << answering << "_IRQ=" << irq << "\n";
    ++c->problems;
  }
}

// Display files (.PCB, .ANS, .ASC) in a text directory whose lines end in LF
// alone: the door's display runs such lines together. One warning each; they do
// not stop the door.
void CheckLineEnds(const std::string& dos_dir, Checker* c) {
  std::string host;
  if (pc::ResolveDosPath(dos_dir, false, &host) != pc::kDosOk) return;
  std::error_code ec;
  std::vector<std::string> flagged;
  for (const fs::directory_entry& e : fs::directory_iterator(host, ec)) {
    if (!e.is_regular_file(ec)) continue;
    std::string ext = e.path().extension().string();
    for (char& ch : ext) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (ext != ".PCB" && ext != ".ANS" && ext != ".ASC") continue;
    std::ifstream in(e.path(), std::ios::binary);
    char prev = '\0', ch;
    bool lf_alone = false;
    while (!lf_alone && in.get(ch)) {
      if (ch == '\x1A') break;  // the end of a DOS text file
      lf_alone = ch == '\n' && prev != '\r';
      prev = ch;
    }
    if (lf_alone) flagged.push_back(e.path().string());
  }
  std::sort(flagged.begin(), flagged.end());
  for (const std::string& f : flagged)
    c->out << "  warning " << f << ": lines end in LF alone; the door runs them together (save it with CR LF)\n";
}

std::string InDirectory(const std::string& dir, const std::string& name) {
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) return dir + name;
  return dir + "\\" + name;
}

}  // namespace

int CheckNode(int node, std::ostream& out) {
  Checker c{out};
  const std::string n = std::to_string(node);
  const std::string koltan = pc::GetEnv("KOLTAN");
  out << "Node " << node << ", KOLTAN=" << (koltan.empty() ? "(not set)" : koltan) << "\n";
  CheckSettings(&c);
  if (koltan.empty()) {
    out << "  MISSING KOLTAN is not set: the door stops at once (e.g. KOLTAN='C:\\KOLTAN')\n";
    return 1;
  }
  out << "Files:\n";
  BbsConfig config;
  const std::string config_path = ConfigFilePath(node);
  if (!c.Line("configuration", config_path, Need::kRequired)) return 1;
  if (!Checker::ReadRecord(config_path, config.b(), BbsConfig::kSize)) {
    out << "  MISSING " << config_path << " is shorter than one record (" << BbsConfig::kSize << " bytes)\n";
    return 1;
  }

  const std::string data = config.DataDir();
  DropRecord drop;
  std::array<uint8_t, DropRecord::kSize> drop_bytes{};
  const std::string koldoor = data + "\\KOLDOOR." + n;
  if (c.Line("drop file", koldoor, Need::kRequired) &&
      Checker::ReadRecord(koldoor, drop_bytes.data(), drop_bytes.size()))
    drop.FromBytes(drop_bytes.data());
  if (config.UseSxDoor()) {
    const std::string sx = data + "\\SXDOOR." + n;
    if (c.Line("SX drop file", sx, Need::kOptional) && Checker::ReadRecord(sx, drop_bytes.data(), drop_bytes.size()))
      drop.FromBytes(drop_bytes.data());
  }
  c.Line("user file", data + "\\USERS.DAT", Need::kRequired);
  // The totals read BBS1.DAT, BBS2.DAT, ... up to the first one missing.
  for (int k = 1; k <= 255; ++k)
    if (!c.Line("node statistics", data + "\\BBS" + std::to_string(k) + ".DAT", Need::kOptional)) break;
  c.Line("node file", data + "\\NODE." + n, Need::kWritten);
  c.Line("node lock", data + "\\NODE" + n + ".LCK", Need::kWritten);
  const std::string drop_node = std::to_string(drop.DropNode());
  c.Line("events", data + "\\EVENTS." + drop_node, Need::kOptional);

  const std::string system = config.SystemDir();
  const int language = drop.user.Language();
  c.Line("string table", system + "\\STRS" + std::to_string(language) + "." + n, Need::kOptional);
  c.Line("conferences", InDirectory(system, "CONFCFG." + n), Need::kOptional);
  c.Line("word wrap", system + "\\WORDWRAP.CFG", Need::kOptional);

  const std::string log = config.LogDir();
  c.Line("activity log", log + "\\LOG" + drop_node + ".TXT", Need::kWritten);
  c.Line("capture file", log + "\\KOLCAP." + drop_node, Need::kWritten);

  for (int l = 1; l <= 5; ++l) {
    const std::string dir = config.LanguageDir(l);
    if (dir.empty()) continue;
    if (c.Line("text dir " + std::to_string(l) + (l == (language >= 1 && language <= 5 ? language : 1) ? "*" : ""),
               dir, Need::kDirectory))
      CheckLineEnds(dir, &c);
  }
  out << "  (* the caller's language, " << language << ", from the drop file)\n";

  CheckPort(config, drop, &c);
  out << (c.problems == 0 ? "Everything the door needs is there.\n"
                          : std::to_string(c.problems) + " problem(s): the lines marked MISSING or WRONG.\n");
  return c.problems == 0 ? 0 : 1;
}

}  // namespace bbsfile

}  // namespace vellomar
