// Reading wire settings without opening anything: the form, the host and port,
// and the options in any order.
#include "platform/wires/wire_setting.h"

#include <gtest/gtest.h>

namespace vellomar {

namespace {

using Form = pc::WireSetting::Form;

TEST(WireSettingTest, FormsAndOptionsInAnyOrder) {
  struct Case {
    std::string setting;
    Form form;
    std::string host, port;
    bool telnet, utf8;
    int timeout_s;
  } cases[] = {
      {"stdio", Form::kStdio, "", "", false, false, 0},
      {"stdio,utf8", Form::kStdio, "", "", false, true, 0},
      {"tcp:host:23,utf8,telnet", Form::kTcp, "host", "23", true, true, 0},
      {"tcp:host:23,telnet,utf8", Form::kTcp, "host", "23", true, true, 0},
      {"tcp:[::1]:2323", Form::kTcp, "::1", "2323", false, false, 0},
      {"listen:0.0.0.0:2323,utf8,timeout=30", Form::kListen, "0.0.0.0", "2323", false, true, 30},
      {"listen:127.0.0.1:0,timeout=5,telnet", Form::kListen, "127.0.0.1", "0", true, false, 5},
      {"listen:*:2323", Form::kListen, "*", "2323", false, false, 0},
      {"fd:3,telnet", Form::kFd, "", "", true, false, 0},
      {"/dev/null,utf8", Form::kPath, "", "", false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    pc::WireSetting w;
    std::string error;
    ASSERT_TRUE(pc::ParseWireSetting(c.setting, &w, &error)) << error;
    EXPECT_EQ(w.form, c.form);
    EXPECT_EQ(w.host, c.host);
    EXPECT_EQ(w.port, c.port);
    EXPECT_EQ(w.telnet, c.telnet);
    EXPECT_EQ(w.utf8, c.utf8);
    EXPECT_EQ(w.timeout_s, c.timeout_s);
  }
  pc::WireSetting w;
  std::string error;
  ASSERT_TRUE(pc::ParseWireSetting("fd:7", &w, &error));
  EXPECT_EQ(w.fd, 7);
  ASSERT_TRUE(pc::ParseWireSetting("/dev/null", &w, &error));
  EXPECT_EQ(w.path, "/dev/null");
}

// An option the door does not know is named, with the ones it knows; the old
// reading took "stdio,utf8x" for the path of a device.
TEST(WireSettingTest, AnUnknownOptionIsNamedWithTheKnownOnes) {
  for (const char* setting : {"stdio,utf8x", "/dev/null,telnt", "tcp:host:23,Telnet"}) {
    pc::WireSetting w;
    std::string error;
    EXPECT_FALSE(pc::ParseWireSetting(setting, &w, &error)) << setting;
    const std::string option = std::string(setting).substr(std::string(setting).rfind(',') + 1);
    EXPECT_EQ(error, "wire \"" + std::string(setting) + "\": unknown option \"" + option +
                         "\": the options are telnet (or telnet=quiet), utf8 and, for listen:, timeout=SECONDS");
  }
}

}  // namespace

}  // namespace vellomar
