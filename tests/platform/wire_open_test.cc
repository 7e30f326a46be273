// Reading a wire setting: which forms open which wire, and the messages for the
// sysop when a setting is wrong.
#include "platform/wires/wire_open.h"

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "tests/platform/wire_peer.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

// Adds nothing to MachineTest: the settings go through pc::OpenWire, which reads the form and its
// options, so no wire or descriptor is shared between the tests.
class WireOpenTest : public testing_support::MachineTest {};

TEST_F(WireOpenTest, MalformedSettingsAreRefusedByName) {
  // The setting is also the name the error must quote. The message may be just a fragment of the
  // text, as with the unknown option "", where the list of options that follows is left out.
  struct Case {
    std::string setting;
    std::string message;
  } cases[] = {
      {"tcp:host", "expected tcp:HOST:PORT"},
      {"tcp:host:", "expected tcp:HOST:PORT"},
      {"tcp::23", "expected tcp:HOST:PORT"},
      {"tcp:host:0", "expected tcp:HOST:PORT"},
      {"tcp:host:65536", "expected tcp:HOST:PORT"},
      {"tcp:host:2x", "expected tcp:HOST:PORT"},
      {"tcp:::1:23", "expected tcp:HOST:PORT"},  // IPv6 needs brackets
      {"tcp:[::1:23", "expected tcp:HOST:PORT"},
      {"tcp:[]:23", "expected tcp:HOST:PORT"},
      {"listen:127.0.0.1", "expected listen:HOST:PORT"},
      {"listen:127.0.0.1:99999", "expected listen:HOST:PORT"},
      {"fd:x", "expected fd:N"},
      {"fd:", "expected fd:N"},
      {"fd:-1", "expected fd:N"},
      {"fd:99999999999", "expected fd:N"},
      {"foo:bar", "not a wire"},
      {"", "not a wire"},
      {",telnet", "not a wire"},
      {"stdio,telnet,telnet", "the option telnet is given twice"},
      {"stdio,telnt", "unknown option \"telnt\": the options are telnet (or telnet=quiet), utf8 and, for listen:, timeout=SECONDS"},
      {"stdio,", "unknown option \"\""},
      {"listen::2323", "the host is empty: listen:0.0.0.0:2323 takes callers on every interface"},
      {"listen:127.0.0.1:2323,timeout=0", "expected timeout=SECONDS"},
      {"stdio,timeout=5", "timeout= is for listen:HOST:PORT only"},
      {"stdio,telnet,telnet=quiet", "the option telnet is given twice"},
      {"stdio,telnet=loud", "unknown option \"telnet=loud\""},
      {"tcp:host,telnet", "expected tcp:HOST:PORT"},
      {"/no/such/device", "not a wire"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(pc::OpenWire(c.setting, &error)) << c.setting;
    // rfind with position 0 tries a match at the start only, so the error has to begin with the
    // quoted setting, even an empty one: wire "": and then the reason.
    EXPECT_EQ(error.rfind("wire \"" + c.setting + "\": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.setting << ": " << error;
  }
}

// Each form with and without ",telnet": the caller sees the door's offer only
// with it; ",telnet=quiet" doubles FFh without an offer.
TEST_F(WireOpenTest, TelnetSuffixWrapsAnyForm) {
  struct Case {
    std::string suffix;
    bool telnet;
    // Empty means the telnet flag alone decides what is expected.
    std::string quiet_expected;  // with no offer: what the caller gets
  } cases[] = {{"", false, ""}, {",telnet", true, ""}, {",telnet=quiet", false, "\xFF\xFF"}};
  for (const Case& c : cases) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::string error;
    auto wire = pc::OpenWire("fd:" + std::to_string(sv[0]) + c.suffix, &error);
    ASSERT_TRUE(wire) << error;
    // OpenWire puts a buffering wire on top, so the flush at the end of wire_peer::Send matters:
    // it pushes the byte out before the caller reads.
    ASSERT_TRUE(wire_peer::Send(*wire, "\xFF"));
    // The length 3 is needed because the offer, IAC WILL BINARY, ends in a zero byte, at which a
    // plain literal would stop after two.
    std::string expected = c.telnet ? std::string("\xFF\xFB\x00", 3) : "\xFF";
    if (!c.quiet_expected.empty()) expected = c.quiet_expected;
    // Read returns once expected.size() bytes are in, so 1, 3 and 2 bytes are compared for the
    // three suffixes; whatever follows the offer is not looked at.
    EXPECT_EQ(wire_peer::Read(sv[1], expected.size()), expected) << c.suffix;
    wire->Close();
    // The wire works on its own copy of the descriptor, so closing it leaves sv[0] for the test to
    // close.
    close(sv[0]);
    close(sv[1]);
  }
}

}  // namespace

}  // namespace vellomar
