// oneliner: a one-liner wall, an example door on the Vellomar door kit. Callers read
// the wall's last lines and add one of their own; every node of the BBS shares the
// one wall file, and no line is lost when callers on several nodes add at once.
//
//   oneliner [options] <node>            under the BBS (see oneliner --help)
//   oneliner -L                          try it at this terminal
//
// Its own settings, in DOOR.INI (or its [oneliner] section):
//   WallFile     the shared wall file (default ONELINER.DAT, in the working directory)
//   ShowLines    how many of the last lines are shown (default 10)
//   KeepLines    how many lines the wall keeps (default 200)
//   MenuSeconds  how long the menu waits for an answer before the caller goes back
//                to the BBS (default 120)
#include <vellomar/door.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace vellomar;

int SettingNumber(const std::string& key, int low, int high) {
  const int n = std::atoi(DoorSetting(key).c_str());
  return n < low ? low : n > high ? high : n;
}

// The wall's lines: "handle<TAB>text" each, CR LF between them.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

void ShowWall() {
  std::string bytes;
  const int r = ReadWholeFile(DoorSetting("WallFile"), &bytes);
  if (r != 0) {
    PrintLine("@X0CThe wall cannot be read: " + std::string(FileErrorText(r)) + "@X07");
    return;
  }
  const std::vector<std::string> lines = Lines(bytes);
  const size_t show = static_cast<size_t>(SettingNumber("ShowLines", 1, 100));
  const size_t from = lines.size() > show ? lines.size() - show : 0;
  PrintLine("");
  if (!DisplayFile(CallerTextDir() + "\\ONELINER")) PrintLine("@X0F-=- The One-Liner Wall -=-@X07");
  if (lines.empty()) PrintLine("@X08(nobody has written on the wall yet)@X07");
  for (size_t i = from; i < lines.size(); ++i) {
    const size_t tab = lines[i].find('\t');
    const std::string who = tab == std::string::npos ? "" : lines[i].substr(0, tab);
    const std::string text = tab == std::string::npos ? lines[i] : lines[i].substr(tab + 1);
    // What callers wrote is shown as they typed it: no code in it acts.
    PrintTyped("@X0B", who);
    PrintTyped("@X08: @X07", text);
    PrintLine("");
  }
}

void AddLine() {
  LineInput input;
  input.prompt = "@X0FYour line: @X07";
  input.max_length = 60;
  input.timeout_seconds = SettingNumber("MenuSeconds", 10, 3600);
  std::string text;
  const bool entered = InputLine(input, &text);
  PrintLine("");
  if (!entered || text.find_first_not_of(' ') == std::string::npos) {
    PrintLine("@X08Nothing added.@X07");
    return;
  }
  if (!AskYesNo("@X0EPut it on the wall", true)) return;
  const std::string line = CallerDetails().handle + "\t" + text;
  const size_t keep = static_cast<size_t>(SettingNumber("KeepLines", 1, 100000));
  const int r = UpdateSharedFile(DoorSetting("WallFile"), [&](std::string& bytes) {
    std::vector<std::string> lines = Lines(bytes);
    lines.push_back(line);
    const size_t from = lines.size() > keep ? lines.size() - keep : 0;
    bytes.clear();
    for (size_t i = from; i < lines.size(); ++i) bytes += lines[i] + "\r\n";
    return true;
  });
  if (r != 0) {
    PrintLine("@X0CThe wall is busy or cannot be written (" + std::string(FileErrorText(r)) + "); try again.@X07");
    WriteLog("oneliner: the wall could not be written: " + std::string(FileErrorText(r)));
    return;
  }
  WriteLog("oneliner: " + CallerDetails().handle + " wrote on the wall");
}

int Wall() {
  ShowWall();
  for (;;) {
    const char c = MenuPrompt("@X0F[@X0EA@X0F]dd a line, [@X0ER@X0F]ead again, [@X0EQ@X0F]uit: @X07", "ARQ", 'Q',
                              SettingNumber("MenuSeconds", 10, 3600));
    if (c == 'A') {
      AddLine();
      ShowWall();
    } else if (c == 'R') {
      ShowWall();
    } else {
      // Q, Enter, or no answer in time: back to the BBS.
      if (c == 0) PrintLine("@X08No answer: back to the BBS.@X07");
      return 0;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  DoorProgram program;
  program.name = "oneliner";
  program.version = "1.0";
  program.description = "a one-liner wall that every node of the BBS shares.";
  program.settings = {
      {"WallFile", "ONELINER.DAT", "the shared wall file"},
      {"ShowLines", "10", "how many of the last lines are shown"},
      {"KeepLines", "200", "how many lines the wall keeps"},
      {"MenuSeconds", "120", "how long the menu and the line wait for the caller"},
  };
  return RunDoor(argc, argv, program, Wall);
}
