// The caller's stream in UTF-8 (",utf8"): over a memory wire for the flow of
// bytes, and opened by its setting over a socket pair, alone and with telnet.
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/cp437.h"
#include "platform/wires/memory_wire.h"
#include "platform/wires/wire_open.h"
#include "platform/wires/wires.h"
#include "tests/platform/wire_peer.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using wire_peer::Read;

class Utf8WireTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    side = std::make_shared<pc::MemoryWire::Side>();
    wire = pc::OpenUtf8Wire(std::make_unique<pc::MemoryWire>(side));
  }
  size_t Send(const std::string& bytes) {
    return wire->Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  // What the door reads now, at most `room` bytes at a time.
  std::string Receive(size_t room = 64) {
    std::string got;
    uint8_t buf[64];
    for (size_t n; (n = wire->Receive(buf, std::min(room, sizeof buf))) > 0;) {
      EXPECT_LE(n, room);
      got.append(reinterpret_cast<char*>(buf), n);
    }
    return got;
  }

  std::shared_ptr<pc::MemoryWire::Side> side;
  std::unique_ptr<pc::Wire> wire;
};

TEST_F(Utf8WireTest, DoorBytesReachTheCallerAsTheirGlyphsAndControlsAsControls) {
  struct Case {
    std::string door;
    std::string caller;
  } cases[] = {
      {"\xC9\xCD\xBB", "╔═╗"},
      {"\xB3\xC4\xC5\xDA\xD9", "│─┼┌┘"},
      {"\xB0\xB1\xB2\xDB\xDC\xDF", "░▒▓█▄▀"},
      {"\xFE", "■"},
      {"\x81\x82\x84\x94\xE1", "üéäöß"},
      {"\xFF", "\u00A0"},  // the PC's other blank
      {"\x1B[0;37;40m\x1B[2J\x1B[H", "\x1B[0;37;40m\x1B[2J\x1B[H"},
      {"a\r\nb\x08 \x08\x07\x0C", "a\r\nb\x08 \x08\x07\x0C"},
      {std::string("\x00\x01\x7F", 3), std::string("\x00\x01\x7F", 3)},
      {"Plain ASCII ~|}", "Plain ASCII ~|}"},
  };
  for (const Case& c : cases) {
    side->from_pc.clear();
    EXPECT_EQ(Send(c.door), c.door.size());
    EXPECT_EQ(side->from_pc, c.caller) << c.caller;
  }
}

TEST_F(Utf8WireTest, TypedCharactersArriveAsPcBytesAndOthersAreDropped) {
  struct Case {
    std::string typed;
    std::string door;
  } cases[] = {
      {"é", "\x82"},
      {"Ünïcödé", "\x9An\x8B" "c\x94" "d\x82"},
      {"╔═╗", "\xC9\xCD\xBB"},
      {"\u00A0", "\xFF"},
      {"yes\r", "yes\r"},
      {"\x1B[A", "\x1B[A"},
      {"€5", "5"},                     // no PC glyph
      {"a😀b", "ab"},                  // four bytes, no PC glyph
      {"☺x", "x"},                     // the glyph of Ctrl-A is not Ctrl-A
      {"\xC3(", "("},                  // a character broken off
      {"\x80\xBFz", "z"},              // stray continuation bytes
      {"\xC0\x9B\xE0\x80\x9Bq", "q"},  // over-long ESC, two and three bytes
      {"\xF8\xFF\xFEk", "k"},          // bytes UTF-8 never has
  };
  for (const Case& c : cases) {
    side->Put(c.typed);
    EXPECT_EQ(Receive(), c.door) << c.typed;
  }
}

TEST_F(Utf8WireTest, ACharacterCutBetweenReadsArrivesWhenItsLastByteDoes) {
  // Byte by byte: nothing arrives until a character is complete.
  const std::string typed = "╔é!";
  std::vector<std::string> seen;
  for (char b : typed) {
    side->Put(std::string(1, b));
    seen.push_back(Receive());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"", "", "\xC9", "", "\x82", "!"}));
  // And in steps that end inside a character: nothing early, nothing twice.
  std::vector<std::string> steps;
  side->Put("x\xE2\x95");
  steps.push_back(Receive());
  side->Put("\x94\xC3");
  steps.push_back(Receive());
  side->Put("\xA9");
  steps.push_back(Receive());
  EXPECT_EQ(steps, (std::vector<std::string>{"x", "\xC9", "\x82"}));
}

TEST_F(Utf8WireTest, TheDoorNeverGetsMoreThanTheRoomItOffers) {
  // Eight characters, one byte of room at a time: they arrive one by one.
  side->Put("╔═╗abc€é");
  std::string got = Receive(1);
  EXPECT_EQ(got, "\xC9\xCD\xBB" "abc\x82");
}

// A Receive that gives nothing means nothing is there (the machine then waits on
// the descriptor): characters that are all dropped don't hide the key after them.
TEST_F(Utf8WireTest, AFloodOfDroppedCharactersHidesNoKeyBehindIt) {
  std::string flood;
  for (int i = 0; i < 2000; ++i) flood += "€";
  side->Put(flood + "x");
  uint8_t buf[64];
  ASSERT_EQ(wire->Receive(buf, sizeof buf), 1u);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_TRUE(side->to_pc.empty());
}

TEST_F(Utf8WireTest, AFullLineTakesDoorBytesWholeAndLosesNone) {
  // The caller's side takes one byte at a time: every door byte Send counts as
  // taken reaches the caller whole, in order, once the line takes it.
  std::string door;
  for (int c = 0x80; c < 0x100; ++c) door.push_back(static_cast<char>(c));
  door += "\x1B[2J\x1B[Hend";
  std::string expected;
  for (unsigned char c : door) {
    if (c < 0x80) expected.push_back(static_cast<char>(c));
    else pc::AppendUtf8(pc::Cp437Glyph(c), &expected);
  }
  side->accept_limit = 0;
  EXPECT_FALSE(wire->ClearToSend());
  size_t taken = 0;
  int rounds = 0;
  while (taken < door.size() && rounds++ < 10000) {
    size_t n = Send(door.substr(taken));
    taken += n;
    if (n > 0) {
      EXPECT_FALSE(wire->ClearToSend()) << "CTS is off while encoded bytes wait";
    }
    side->accept_limit = 1;
    wire->Flush();
  }
  ASSERT_EQ(taken, door.size());
  while (side->from_pc.size() < expected.size() && rounds++ < 10000) {
    side->accept_limit = 1;
    wire->Flush();
  }
  EXPECT_EQ(side->from_pc, expected);
  side->accept_limit = SIZE_MAX;
  EXPECT_TRUE(wire->ClearToSend());
}

TEST_F(Utf8WireTest, SendStopsWhileTheLineIsFullAndCloseHandsOnTheRest) {
  side->accept_limit = 0;
  const std::string door(100, '\xCD');
  size_t taken = Send(door);
  EXPECT_GT(taken, 0u);
  EXPECT_LT(taken, door.size()) << "only a small buffer's worth waits in the wire";
  EXPECT_EQ(Send(door), 0u) << "nothing more while it waits";
  EXPECT_EQ(side->from_pc, "");
  side->accept_limit = SIZE_MAX;
  wire->Close();
  std::string expected;
  for (size_t i = 0; i < taken; ++i) expected += "═";
  EXPECT_EQ(side->from_pc, expected);
  EXPECT_TRUE(side->closed);
}

// Opened by its setting, with the caller on a socket pair.
class Utf8SettingTest : public wire_peer::SocketPairTest {
 protected:
  // The door's side opened by its setting on a new socket pair, the caller's side
  // in pair[1]; over telnet the caller has read the door's offer. Null on failure.
  std::unique_ptr<pc::Wire> OpenOnPair(const std::string& options, bool telnet, int pair[2]) {
    const std::string offer("\xFF\xFB\x00\xFF\xFD\x00\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03", 15);
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return nullptr;
    std::string error;
    auto opened = pc::OpenWire("fd:" + std::to_string(pair[0]) + options, &error);
    EXPECT_TRUE(opened) << error;
    if (opened && telnet) EXPECT_EQ(Read(pair[1], offer.size()), offer);
    return opened;
  }
};

TEST_F(Utf8SettingTest, AloneAndWithTelnetInEitherOrder) {
  struct Case {
    std::string options;
    bool telnet;
  } cases[] = {{",utf8", false}, {",utf8,telnet", true}, {",telnet,utf8", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    int pair[2];
    auto opened = OpenOnPair(c.options, c.telnet, pair);
    ASSERT_TRUE(opened);
    // The PC's blank FFh leaves as UTF-8, which telnet has nothing to double in.
    ASSERT_TRUE(wire_peer::Send(*opened, "\xC9\xCD\xFF\xBB\r\n"));
    const std::string seen = "╔═\u00A0╗\r\n";
    EXPECT_EQ(Read(pair[1], seen.size()), seen);
    // Enter as a telnet client sends it: CR NUL, or CR LF on a plain socket.
    ASSERT_TRUE(wire_peer::Write(pair[1], c.telnet ? std::string("é\r\0", 4) : "é\r"));
    EXPECT_EQ(wire_peer::Receive(*opened, 2), "\x82\r");
    opened->Close();
    close(pair[0]);
    close(pair[1]);
  }
}

// The byte-at-a-time drivers store door bytes in the room a layer offers (Put
// without a call) between their calls; every other call of the wire encodes them
// first, so the caller gets every byte once, in order and encoded, as if each had
// been a Send of its own: telnet doubles FFh, UTF-8 gives the glyphs.
TEST_F(Utf8SettingTest, BytesStoredInTheLayersRoomLeaveInOrderAndEncoded) {
  std::string door;
  for (int i = 0; i < 5000; ++i) door.push_back(static_cast<char>(i % 9 == 0 ? 0xFF : i % 3 ? 'a' + i % 26 : 0xC9));
  struct Case {
    std::string options;
    bool telnet, utf8;
  } cases[] = {{",telnet", true, false}, {",utf8", false, true}, {",utf8,telnet", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    int pair[2];
    auto opened = OpenOnPair(c.options, c.telnet, pair);
    ASSERT_TRUE(opened);
    wire_peer::ReaderThread reader(pair[1]);
    size_t stored = 0;
    for (size_t i = 0; i < door.size(); ++i) {
      const uint8_t b = static_cast<uint8_t>(door[i]);
      if (opened->TryPut(b)) {
        ++stored;
      } else {
        ASSERT_EQ(opened->Send(&b, 1), 1u) << i;
      }
      // The drivers' other calls between bytes: a look for input, the lines.
      if (i % 97 == 0) {
        uint8_t in;
        opened->Receive(&in, 1);
      }
      if (i % 131 == 0) opened->Status();
    }
    opened->Flush();
    opened->Close();
    close(pair[0]);
    std::string expected;
    for (unsigned char b : door) {
      std::string e;
      if (c.utf8 && b >= 0x80) pc::AppendUtf8(pc::Cp437Glyph(b), &e);
      else e.push_back(static_cast<char>(b));
      for (char x : e) {
        expected.push_back(x);
        if (c.telnet && x == '\xFF') expected.push_back(x);
      }
    }
    EXPECT_TRUE(reader.Join() == expected) << "not the same bytes";
    EXPECT_GT(stored, door.size() * 9 / 10) << "most bytes need no call";
  }
}

}  // namespace

}  // namespace vellomar
