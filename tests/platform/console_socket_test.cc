// The socket console in process: the messages on its socket, the keys a viewer
// types reaching the keyboard buffer in order, the latest screen (never a queue)
// for a viewer that stops reading, the status row read for the listing, and the
// door's word on its call (seat_status.h) in the frames.
#include "platform/terminal/console_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bios/keyboard.h"
#include "platform/dos/process.h"
#include "platform/terminal/seat_protocol.h"

namespace pc {
namespace {

// Builds a screen whose other fields hold odd values, so that one lost on the way through a frame
// shows up. Text past column 80 is cut off, and the marked cell in the bottom right corner tells
// whether the last row arrives too.
VideoState ScreenWith(const std::string& row0, int rows = 25) {
  VideoState s;
  s.rows = rows;
  for (size_t i = 0; i < row0.size() && i < 80; ++i) s.at(static_cast<int>(i), 0).ch = static_cast<uint8_t>(row0[i]);
  s.at(79, rows - 1) = Cell{'#', 0x1E};
  s.cursor_x = 12;
  s.cursor_y = 7;
  s.cursor_shape = 0x2000;
  s.blink = false;
  s.refresh_on = true;
  s.tones = 3;
  s.bells = 9;
  return s;
}

namespace vellomar {

// Row 1 of the status line as the door draws it.
std::string StatusRow(const std::string& handle, int minutes) {
  // The columns matter to the reader under test: the label takes 0 to 5, the handle 6 to 35, the
  // time label 36 to 45 and the minutes, set to the right, 46 to 55. A handle may have at most 30
  // characters, since the padding is an unsigned subtraction.
  std::string row = " User:" + handle + std::string(30 - handle.size(), ' ') + "     Time:";
  std::string m = std::to_string(minutes);
  return row + std::string(10 - m.size(), ' ') + m + "        Flags: [Ascqf-] ";
}

TEST(SeatProtocolTest, AFrameCarriesTheWholeScreenAndTheListing) {
  const VideoState screen = ScreenWith(StatusRow("Caller", 42), 50);
  SeatListing listing{3, 42, "Caller", {}, -1};
  std::vector<uint8_t> frame = EncodeSeatFrame(screen, listing);
  ASSERT_EQ(frame.size(), kSeatFrameSize);
  SeatHeader header;
  ASSERT_TRUE(DecodeSeatHeader(frame.data(), &header));
  EXPECT_EQ(header.kind, kSeatFrame);
  EXPECT_EQ(header.listing.node, 3);
  EXPECT_EQ(header.listing.minutes_left, 42);
  EXPECT_EQ(header.listing.handle, "Caller");
  VideoState back;
  DecodeSeatScreen(frame.data(), &back);
  EXPECT_EQ(back.rows, 50);
  EXPECT_EQ(back.cursor_x, 12);
  EXPECT_EQ(back.cursor_y, 7);
  EXPECT_TRUE(back.cursor_hidden());
  EXPECT_FALSE(back.blink);
  EXPECT_TRUE(back.refresh_on);
  EXPECT_EQ(back.tones, 3u);
  EXPECT_EQ(back.bells, 9u);
  for (size_t i = 0; i < screen.cells.size(); ++i) {
    ASSERT_EQ(back.cells[i].ch, screen.cells[i].ch) << i;
    ASSERT_EQ(back.cells[i].attr, screen.cells[i].attr) << i;
  }
}

TEST(SeatProtocolTest, HeadersThatAreNotOursAreRejected) {
  std::vector<uint8_t> good = EncodeSeatFrame(VideoState{}, SeatListing{1, 5, "A", {}, -1});
  SeatHeader header;
  ASSERT_TRUE(DecodeSeatHeader(good.data(), &header));
  const struct {
    const char* what;
    size_t at;
    uint8_t value;
  } spoilt[] = {{"magic", 0, 'X'}, {"kind", 4, 'Z'}, {"handle too long", 9, 31}, {"rows", 40, 24},
                {"text after a frame", 56, 1}};
  for (const auto& s : spoilt) {
    SCOPED_TRACE(s.what);
    std::vector<uint8_t> bad = good;
    bad[s.at] = s.value;
    EXPECT_FALSE(DecodeSeatHeader(bad.data(), &header));
  }
  std::vector<uint8_t> busy = EncodeSeatText(kSeatBusy, SeatListing{2, -1, "", {}, -1}, "taken");
  ASSERT_TRUE(DecodeSeatHeader(busy.data(), &header));
  EXPECT_EQ(header.kind, kSeatBusy);
  EXPECT_EQ(header.listing.minutes_left, -1);
  EXPECT_EQ(header.text_length, 5u);
  EXPECT_EQ(std::string(busy.begin() + kSeatHeaderSize, busy.end()), "taken");
}

TEST(SeatProtocolTest, TheCallsStatusRidesInTheSpareHeaderBytes) {
  const struct {
    const char* what;
    SeatStatus status;
    int idle_seconds;
    uint8_t bytes[6];   // 58..63 as the header holds them
    int idle_back;      // as the viewer reads it
  } cases[] = {
      {"not told", {}, 12, {0, 0, 0, 0, 0, 0}, -1},
      {"a local logon at a prompt", {SeatActivity::kAtPrompt, true, false, 0}, 5, {2, 1, 0, 0, 5, 0}, 5},
      {"a caller in chat", {SeatActivity::kInChat, false, true, 38400}, 300, {3, 2, 0x80, 0x01, 0x2C, 0x01}, 300},
      {"showing text, the carrier gone", {SeatActivity::kDisplaying, false, false, 115200}, 70000,
       {1, 0, 0x80, 0x04, 0xFF, 0xFF}, 65535},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SeatListing listing{4, 10, "Caller", c.status, c.idle_seconds};
    std::vector<uint8_t> frame = EncodeSeatFrame(VideoState{}, listing);
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 58, frame.begin() + 64), std::vector<uint8_t>(c.bytes, c.bytes + 6));
    SeatHeader h;
    ASSERT_TRUE(DecodeSeatHeader(frame.data(), &h));
    EXPECT_EQ(h.listing.status, c.status);
    EXPECT_EQ(h.listing.idle_seconds, c.idle_back);
  }
  // An activity of a later door is not misread: this viewer reads nothing of it.
  std::vector<uint8_t> later = EncodeSeatFrame(VideoState{}, SeatListing{4, 10, "Caller", {SeatActivity::kInChat, false, true, 2400}, 1});
  later[58] = 9;
  SeatHeader h;
  ASSERT_TRUE(DecodeSeatHeader(later.data(), &h));
  EXPECT_EQ(h.listing.status, SeatStatus{});
  EXPECT_EQ(h.listing.idle_seconds, -1);
}

TEST(SeatProtocolTest, KeysCompleteAcrossReadsAndGarbageStopsThem) {
  // A key goes out as three bytes, 'K', then the low and the high byte, so these three keys make
  // nine bytes and the cuts of each split add up to nine.
  std::vector<uint8_t> bytes;
  for (uint16_t k : {0x3B00, 0x2D00, 0x0071}) AppendSeatKey(k, &bytes);
  const struct {
    const char* what;
    std::vector<size_t> cuts;  // read sizes
  } splits[] = {{"one read", {9}}, {"byte by byte", {1, 1, 1, 1, 1, 1, 1, 1, 1}}, {"odd cuts", {2, 5, 2}}};
  for (const auto& s : splits) {
    SCOPED_TRACE(s.what);
    // One reader serves all the cuts of a split, because it keeps the unfinished key between
    // calls. With cuts 2, 5, 2 the first read ends inside the first key and the second ends one
    // byte into the third.
    SeatKeyReader reader;
    std::vector<uint16_t> keys;
    size_t at = 0;
    for (size_t n : s.cuts) {
      ASSERT_TRUE(reader.Bytes(bytes.data() + at, n, &keys));
      at += n;
    }
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x3B00, 0x2D00, 0x0071}));
    EXPECT_FALSE(reader.holding());
  }
  {
    SeatKeyReader reader;
    std::vector<uint16_t> keys;
    const uint8_t half[] = {'K', 0x00};
    EXPECT_TRUE(reader.Bytes(half, 2, &keys));
    EXPECT_TRUE(reader.holding());
    EXPECT_TRUE(keys.empty());
    // The first byte completes 3B00h from the half held back, and the next three give 0071h. The
    // 'x' stands where a 'K' must, so reading stops there and the well-formed key after it is not
    // delivered.
    const uint8_t garbage[] = {0x3B, 'K', 0x71, 0x00, 'x', 'K', 1, 2};
    EXPECT_FALSE(reader.Bytes(garbage, sizeof garbage, &keys));
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x3B00, 0x0071})) << "the whole keys before the garbage";
  }
}

TEST(SeatProtocolTest, TheStatusRowGivesHandleAndMinutes) {
  SeatListing listing;
  EXPECT_TRUE(ReadStatusRow(ScreenWith(StatusRow("Some Caller", 59)), &listing));
  EXPECT_EQ(listing.handle, "Some Caller");
  EXPECT_EQ(listing.minutes_left, 59);
  EXPECT_TRUE(ReadStatusRow(ScreenWith(StatusRow(std::string(30, 'x'), 0)), &listing));
  EXPECT_EQ(listing.handle, std::string(30, 'x'));
  EXPECT_EQ(listing.minutes_left, 0);
  SeatListing untouched{1, 7, "Kept", {}, -1};
  for (const std::string& row : {std::string("Your choice: "), std::string(" User:") + std::string(80, ' '),
                                 StatusRow("A", 5).replace(50, 5, "abc  ")}) {
    EXPECT_FALSE(ReadStatusRow(ScreenWith(row), &untouched)) << row;
    EXPECT_EQ(untouched.handle, "Kept");
    EXPECT_EQ(untouched.minutes_left, 7);
  }
}

TEST(SeatProtocolTest, PathsAndPeers) {
  // Every %n becomes the node, %% becomes a single percent sign, and a path with neither stays as
  // it is.
  EXPECT_EQ(SocketPathFor("/run/bbs/node%n.sock", "3"), "/run/bbs/node3.sock");
  EXPECT_EQ(SocketPathFor("/a/%n/%n", "12"), "/a/12/12");
  EXPECT_EQ(SocketPathFor("/a/100%%-%n", "1"), "/a/100%-1");
  EXPECT_EQ(SocketPathFor("/a/plain", "1"), "/a/plain");
  // The peer's user id comes first, the door's own second. The same user and root may attach; a
  // door run by root still refuses other users.
  EXPECT_TRUE(SeatPeerAllowed(1000, 1000));
  EXPECT_TRUE(SeatPeerAllowed(0, 1000));
  EXPECT_FALSE(SeatPeerAllowed(1001, 1000));
  EXPECT_FALSE(SeatPeerAllowed(65534, 0));
}

// A console on a socket in a private directory, and a viewer connected to it.
class SocketConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/vellomar-seat-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // Must come before the console is made: %n is filled from argument 1, which gives the socket
    // name n7 that Connect uses.
    SetCommandLine({"door", "7"});
    std::string error;
    console_ = NewSocketConsole(dir_ + "/n%n", &error);
    ASSERT_NE(console_, nullptr) << error;
  }
  void TearDown() override {
    if (viewer_ >= 0) close(viewer_);
    // The console goes before its directory, as its end removes the socket file in there.
    console_.reset();
    std::filesystem::remove_all(dir_);
  }
  // Returns as soon as the connection is queued on the listening socket. The door takes the viewer
  // in only at its next PollKeys, so a test has to call that before it expects a frame. The caller
  // closes the descriptor.
  int Connect() {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string path = dir_ + "/n7";
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
  }
  // Everything the door has sent by now, without waiting.
  // Lets the console do what its descriptor says it has to (a frame held back by
  // the gap between frames is sent when its timer fires), until `fd` has `bytes`
  // more to read or some 300 ms have gone by; then everything it has.
  std::string WaitFrames(int fd, size_t bytes) {
    std::string all;
    for (int i = 0; i < 300 && all.size() < bytes; ++i) {
      // The result of poll does not matter, since PollKeys runs either way; the one millisecond
      // only paces the loop.
      pollfd p{console_->InputFd(), POLLIN, 0};
      poll(&p, 1, 1);
      console_->PollKeys(&keyboard_);
      all += Drain(fd);
    }
    return all;
  }
  static std::string Drain(int fd) {
    std::string all;
    for (;;) {
      char buf[65536];
      ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      // Stops both when nothing is waiting and when the other end has closed, so a caller that
      // must tell these apart has to call recv itself.
      if (n <= 0) return all;
      all.append(buf, static_cast<size_t>(n));
    }
  }
  std::string dir_;
  std::unique_ptr<Console> console_;
  // -1 until a test connects; TearDown closes it.
  int viewer_ = -1;
  KeyboardState keyboard_;
};

TEST_F(SocketConsoleTest, TheViewerSeesTheScreenAndTypesKeysInOrder) {
  struct stat st {};
  ASSERT_EQ(stat((dir_ + "/n7").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Presented before anyone is connected: the console keeps the screen and sends it to the viewer
  // once it is taken in.
  console_->Present(ScreenWith(StatusRow("Caller", 30)));
  viewer_ = Connect();
  pollfd p{console_->InputFd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 1000), 1) << "a viewer that connects wakes the idle door";
  console_->PollKeys(&keyboard_);
  std::string got = Drain(viewer_);
  ASSERT_EQ(got.size(), kSeatFrameSize);
  SeatHeader h;
  ASSERT_TRUE(DecodeSeatHeader(reinterpret_cast<const uint8_t*>(got.data()), &h));
  EXPECT_EQ(h.listing.node, 7);
  EXPECT_EQ(h.listing.handle, "Caller");
  EXPECT_EQ(h.listing.minutes_left, 30);

  keyboard_.buffer.push_back(0x1C0D);  // a key already waiting stays first
  std::vector<uint8_t> keys;
  for (uint16_t k : {0x3B00, 0x8100, 0x0061}) AppendSeatKey(k, &keys);
  // Four bytes are the first key and the 'K' of the second. The first PollKeys delivers one key
  // and holds that byte, and the other five bytes complete the rest.
  ASSERT_EQ(send(viewer_, keys.data(), 4, 0), 4);  // a key and a bit
  console_->PollKeys(&keyboard_);
  ASSERT_EQ(send(viewer_, keys.data() + 4, keys.size() - 4, 0), static_cast<ssize_t>(keys.size() - 4));
  console_->PollKeys(&keyboard_);
  EXPECT_EQ(std::vector<uint16_t>(keyboard_.buffer.begin(), keyboard_.buffer.end()),
            (std::vector<uint16_t>{0x1C0D, 0x3B00, 0x8100, 0x0061}));
  EXPECT_EQ(Drain(viewer_), "") << "no change, no frame";

  // A second viewer is told the seat is taken, and the first keeps it.
  int second = Connect();
  console_->PollKeys(&keyboard_);
  std::string busy;
  for (int i = 0; i < 100 && busy.size() < kSeatHeaderSize; ++i) {
    busy += Drain(second);
    usleep(1000);
  }
  ASSERT_GE(busy.size(), kSeatHeaderSize);
  ASSERT_TRUE(DecodeSeatHeader(reinterpret_cast<const uint8_t*>(busy.data()), &h));
  EXPECT_EQ(h.kind, kSeatBusy);
  EXPECT_NE(busy.find("Another sysop is attached to node 7."), std::string::npos);
  close(second);
  // The screen with 29 minutes is held back by the gap between frames, and the one with 28
  // replaces it before it is sent.
  console_->Present(ScreenWith(StatusRow("Caller", 29)));
  console_->Present(ScreenWith(StatusRow("Caller", 28)));
  std::string later = WaitFrames(viewer_, kSeatFrameSize);
  ASSERT_EQ(later.size(), kSeatFrameSize) << "two changes close together: one frame, the newer";
  ASSERT_TRUE(DecodeSeatHeader(reinterpret_cast<const uint8_t*>(later.data()), &h));
  EXPECT_EQ(h.listing.minutes_left, 28);
  // Waits out the full time, so a late frame with the older screen would be caught here.
  EXPECT_EQ(WaitFrames(viewer_, 1), "") << "nothing more";

  // The end removes the socket; the viewer gets the last screen and the end.
  console_->Restore();
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/n7"));
  std::string last = Drain(viewer_);
  EXPECT_EQ(last.size(), kSeatFrameSize);
  char byte;
  // Zero means the end of the stream; a socket still open with nothing to read would give -1.
  EXPECT_EQ(recv(viewer_, &byte, 1, MSG_DONTWAIT), 0) << "closed";
}

// A viewer that stops reading holds back nothing: Present never waits, what the
// door keeps for it is one frame, and when it reads again the newest screen comes
// whole after the frame it was in the middle of.
TEST_F(SocketConsoleTest, AViewerThatStopsReadingGetsOnlyTheLatestScreen) {
  viewer_ = Connect();
  int small = 4096;
  setsockopt(viewer_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  console_->PollKeys(&keyboard_);
  // The minutes change at each step, so no screen is skipped as unchanged. Nothing reads
  // meanwhile, so a Present that waited for the viewer would hang the test here.
  for (int n = 0; n < 2000; ++n) console_->Present(ScreenWith(StatusRow("Caller", n % 1000)));
  console_->Present(ScreenWith(StatusRow("Newest", 5)));
  std::string got;
  for (int i = 0; i < 1000 && got.find("Newest") == std::string::npos; ++i) got += WaitFrames(viewer_, 1);
  // The handle may turn up when only part of its frame has been read; this fetches the rest.
  got += WaitFrames(viewer_, 1);
  ASSERT_EQ(got.size() % kSeatFrameSize, 0u) << "whole frames only";
  const size_t frames = got.size() / kSeatFrameSize;
  // 2001 screens were presented, so a queue would go far past this bound, which leaves room for
  // frames the socket had already taken.
  EXPECT_LE(frames, 40u) << "the screens the viewer missed are not queued";
  SeatHeader h;
  ASSERT_TRUE(DecodeSeatHeader(reinterpret_cast<const uint8_t*>(got.data()) + (frames - 1) * kSeatFrameSize, &h));
  EXPECT_EQ(h.listing.handle, "Newest");
  EXPECT_EQ(h.listing.minutes_left, 5);
}

// What the door says of its call reaches the viewer with a frame of its own,
// though the screen did not change; a key noted starts the idle time again.
TEST_F(SocketConsoleTest, TheDoorsWordOnItsCallComesWithoutAScreenChange) {
  console_->Present(ScreenWith(StatusRow("Caller", 30)));
  viewer_ = Connect();
  std::string got = WaitFrames(viewer_, kSeatFrameSize);
  ASSERT_EQ(got.size(), kSeatFrameSize);
  SeatHeader h;
  ASSERT_TRUE(DecodeSeatHeader(reinterpret_cast<const uint8_t*>(got.data()), &h));
  EXPECT_EQ(h.listing.status.activity, SeatActivity::kUnknown) << "a door that said nothing";
  EXPECT_EQ(WaitFrames(viewer_, 1), "");

  const SeatStatus prompt{SeatActivity::kAtPrompt, false, true, 9600};
  SetSeatStatus(prompt);
  got = WaitFrames(viewer_, kSeatFrameSize);
  ASSERT_EQ(got.size(), kSeatFrameSize);
  ASSERT_TRUE(DecodeSeatHeader(reinterpret_cast<const uint8_t*>(got.data()), &h));
  EXPECT_EQ(h.listing.status, prompt);
  EXPECT_GE(h.listing.idle_seconds, 0);
  EXPECT_EQ(h.listing.handle, "Caller");
  SetSeatStatus(prompt);
  EXPECT_EQ(WaitFrames(viewer_, 1), "") << "the same word again sends nothing";

  NoteSeatInput();
  got = WaitFrames(viewer_, kSeatFrameSize);
  ASSERT_EQ(got.size(), kSeatFrameSize) << "a key came";
  ASSERT_TRUE(DecodeSeatHeader(reinterpret_cast<const uint8_t*>(got.data()), &h));
  EXPECT_EQ(h.listing.idle_seconds, 0);
  SetSeatStatus(SeatStatus{});
}

TEST(SocketConsoleStartTest, ALiveSocketIsNotTakenOverAndAStaleOneIs) {
  char tmpl[] = "/tmp/vellomar-seat-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::string error;
  auto first = NewSocketConsole(dir + "/s", &error);
  ASSERT_NE(first, nullptr) << error;
  EXPECT_EQ(NewSocketConsole(dir + "/s", &error), nullptr);
  EXPECT_NE(error.find("another door serves its console"), std::string::npos) << error;
  // Without argument 1 there is nothing to put in place of %n.
  SetCommandLine({"door"});
  EXPECT_EQ(NewSocketConsole(dir + "/n%n", &error), nullptr);
  EXPECT_NE(error.find("argument 1 is no node number"), std::string::npos) << error;
  // A socket left by a door that died (bound, never removed).
  {
    // Closing a bound Unix socket leaves its file behind with nobody listening, which is how a
    // stale socket is told from a live one.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, (dir + "/stale").c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(fd);
  }
  EXPECT_NE(NewSocketConsole(dir + "/stale", &error), nullptr) << error;
  testing::internal::CaptureStderr();
  // Something other than a socket at the path, here a directory, is refused with an error and not
  // replaced as a stale socket would be.
  std::filesystem::create_directory(dir + "/file");
  EXPECT_EQ(NewSocketConsole(dir + "/file", &error), nullptr);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(error.find("is no socket"), std::string::npos) << error;
  // Destroying the console removes its socket even without a call to Restore.
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(dir + "/s"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pc

}  // namespace vellomar
