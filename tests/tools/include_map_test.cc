// The rooms of the tree keep to the map: every #include of the sources checked
// against the table "What each room may include" in ARCHITECTURE.md, the one place
// the allowed edges are written. The checker itself is tried on small trees made
// here, each with one include the table allows or forbids.
#include "tests/support/include_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::ForbiddenIncludes;
using testing_support::IncludeMap;
using testing_support::ReadFile;
using testing_support::ReadIncludeMap;
using testing_support::RoomOf;
using testing_support::WriteFile;

std::string Architecture() { return ReadFile(std::string(SOURCE_DIR) + "/ARCHITECTURE.md"); }

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(IncludeMapTest, TheTableReadsWhole) {
  const IncludeMap map = ReadIncludeMap(Architecture());
  EXPECT_TRUE(map.errors.empty()) << Lines(map.errors);
  for (const char* room : {"include", "examples", "toplist", "sampledoor", "door", "output", "console", "comm",
                           "supervision", "platform", "platform/dos", "platform/host", "platform/cpu", "platform/bios",
                           "platform/notices", "platform/wires", "platform/settings", "platform/chips",
                           "platform/terminal", "platform/userbase", "tools", "tests", "tests/support", "bench",
                           "fuzz"}) {
    EXPECT_EQ(map.rows.count(room), 1u) << room;
  }
}

TEST(IncludeMapTest, EveryFileIsInTheRoomOfItsLongestFolder) {
  const IncludeMap map = ReadIncludeMap(Architecture());
  EXPECT_EQ(RoomOf(map, "platform/boot.cc"), "platform");
  EXPECT_EQ(RoomOf(map, "platform/cpu/machine.h"), "platform/cpu");
  EXPECT_EQ(RoomOf(map, "tests/support/tmux.h"), "tests/support");
  EXPECT_EQ(RoomOf(map, "tests/e2e/chat_test.cc"), "tests");
  EXPECT_EQ(RoomOf(map, "tools/web/main.cc"), "tools");
  EXPECT_EQ(RoomOf(map, "platformx/a.h"), "");
  EXPECT_EQ(RoomOf(map, "README.md"), "");
}

// The tree as it stands: no include the map does not allow.
TEST(IncludeMapTest, TheTreeKeepsTheMap) {
  const IncludeMap map = ReadIncludeMap(Architecture());
  ASSERT_TRUE(map.errors.empty()) << Lines(map.errors);
  const std::vector<std::string> forbidden = ForbiddenIncludes(map, SOURCE_DIR);
  EXPECT_TRUE(forbidden.empty()) << Lines(forbidden);
}

// One include in a small tree with the real table: allowed or not, and why.
struct Edge {
  const char* file;     // the including file
  const char* include;  // what follows #include
  const char* target;   // a file of the tree it names ("" none)
  const char* found;    // the end of the line the check gives ("" allowed)
};

class IncludeEdgeTest : public ::testing::TestWithParam<Edge> {};

TEST_P(IncludeEdgeTest, IsJudgedAsTheTableSays) {
  const Edge& e = GetParam();
  const std::string top = ::testing::TempDir() + "include_map_" + std::to_string(::getpid());
  std::filesystem::remove_all(top);
  if (*e.target) WriteFile(top + "/" + e.target, "#pragma once\n");
  WriteFile(top + "/" + e.file, std::string("// a file\n#include ") + e.include + "\n");
  const std::vector<std::string> forbidden = ForbiddenIncludes(ReadIncludeMap(Architecture()), top);
  std::filesystem::remove_all(top);
  if (!*e.found) {
    EXPECT_TRUE(forbidden.empty()) << Lines(forbidden);
    return;
  }
  ASSERT_EQ(forbidden.size(), 1u) << Lines(forbidden);
  EXPECT_EQ(forbidden[0], std::string(e.file) + ":2: includes " + std::string(e.include).substr(1, std::string(e.include).size() - 2) +
                              ": " + e.found);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, IncludeEdgeTest,
    ::testing::Values(
        // The platform's layers: down only.
        Edge{"platform/chips/a.cc", "\"platform/wires/wire.h\"", "platform/wires/wire.h", ""},
        Edge{"platform/dos/a.cc", "\"platform/cpu/machine.h\"", "platform/cpu/machine.h",
             "platform/dos may not include platform/cpu"},
        Edge{"platform/cpu/a.h", "\"platform/wires/wire.h\"", "platform/wires/wire.h",
             "platform/cpu may not include platform/wires"},
        Edge{"platform/wires/a.cc", "\"platform/chips/com_ports.h\"", "platform/chips/com_ports.h",
             "platform/wires may not include platform/chips"},
        Edge{"platform/chips/a.cc", "\"platform/boot.h\"", "platform/boot.h", "platform/chips may not include platform"},
        Edge{"platform/terminal/a.cc", "<termios.h>", "", ""},
        // The door reaches the PC through its services only, and no Linux header.
        Edge{"door/a.cc", "\"platform/dos/dos.h\"", "platform/dos/dos.h", ""},
        Edge{"comm/a.cc", "\"supervision/b.h\"", "supervision/b.h", ""},
        Edge{"door/a.cc", "\"platform/chips/uart8250.h\"", "platform/chips/uart8250.h",
             "door may not include platform/chips"},
        Edge{"door/foreign_start.cc", "\"platform/handed_line.h\"", "platform/handed_line.h", ""},
        Edge{"door/startup.cc", "\"platform/chips/handed_line.h\"", "platform/chips/handed_line.h",
             "door may not include platform/chips"},
        Edge{"output/a.cc", "<unistd.h>", "", "a system or library header in output, which may use the standard C++ library only"},
        Edge{"console/a.cc", "<string_view>", "", ""},
        // A door of the kit's users sees the installed headers alone.
        Edge{"examples/a.cc", "<vellomar/door.h>", "include/vellomar/door.h", ""},
        Edge{"examples/a.cc", "\"door/door_session.h\"", "door/door_session.h", "examples may not include door"},
        // The rigs serve the tests and the benchmarks; a benchmark is no rig.
        Edge{"bench/a.cc", "\"tests/support/many_nodes.h\"", "tests/support/many_nodes.h", ""},
        Edge{"bench/a.cc", "\"tests/web/b.h\"", "tests/web/b.h", "bench may not include tests"},
        Edge{"tests/e2e/a.cc", "\"bench/b.h\"", "bench/b.h", "tests may not include bench"},
        Edge{"tests/support/a.cc", "\"tests/e2e/b.h\"", "tests/e2e/b.h", "tests/support may not include tests"},
        // An include of nothing.
        Edge{"door/a.cc", "\"door/missing.h\"", "", "names no file of the tree"}));

TEST(IncludeMapTest, AFileOutsideEveryRoomIsNamed) {
  const std::string top = ::testing::TempDir() + "include_map_room_" + std::to_string(::getpid());
  std::filesystem::remove_all(top);
  WriteFile(top + "/newroom/a.cc", "int a;\n");
  const std::vector<std::string> forbidden = ForbiddenIncludes(ReadIncludeMap(Architecture()), top);
  std::filesystem::remove_all(top);
  ASSERT_EQ(forbidden.size(), 1u) << Lines(forbidden);
  EXPECT_EQ(forbidden[0], "newroom/a.cc: in no room of the map");
}

// A row for one file allows that file alone an edge its room does not have.
TEST(IncludeMapTest, AFileRowAllowsThatFileAlone) {
  const IncludeMap map = ReadIncludeMap(
      "## What each room may include\n\n| room | may include | system headers |\n|---|---|---|\n"
      "| `door` | | standard |\n| `platform` | | any |\n| `door/entry.cc` | `platform/boot.h` | |\n");
  ASSERT_TRUE(map.errors.empty()) << Lines(map.errors);
  const std::string top = ::testing::TempDir() + "include_map_row_" + std::to_string(::getpid());
  std::filesystem::remove_all(top);
  WriteFile(top + "/platform/boot.h", "#pragma once\n");
  WriteFile(top + "/door/entry.cc", "#include \"platform/boot.h\"\n");
  WriteFile(top + "/door/other.cc", "#include \"platform/boot.h\"\n");
  const std::vector<std::string> forbidden = ForbiddenIncludes(map, top);
  std::filesystem::remove_all(top);
  ASSERT_EQ(forbidden.size(), 1u) << Lines(forbidden);
  EXPECT_EQ(forbidden[0], "door/other.cc:1: includes platform/boot.h: door may not include platform");
}

TEST(IncludeMapTest, AMisspeltRoomInTheTableIsAnError) {
  const IncludeMap map = ReadIncludeMap(
      "## What each room may include\n\n| room | may include | system headers |\n|---|---|---|\n"
      "| `door` | `platfrom/dos` | standard |\n");
  ASSERT_EQ(map.errors.size(), 1u);
  EXPECT_EQ(map.errors[0], "door may include `platfrom/dos`, which is no room of the table");
}

}  // namespace

}  // namespace vellomar
