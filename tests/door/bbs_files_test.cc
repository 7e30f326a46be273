// The node file the door writes for the BBS.
#include "door/bbs_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/door_session.h"
#include "tests/door/bbs_fixture.h"

namespace vellomar {

namespace {

using door_testing::BbsTest;
using door_testing::Bytes;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Fills the caller, configuration and drop records with values that differ from field to field,
// then compares the written file byte for byte with a record built by hand.
class NodeFileTest : public BbsTest {
 protected:
  void SetUp() override {
    BbsTest::SetUp();
    Door().NodeNumber = 3;
    PutText(Config().b(), 174, 255, data_dir);
    PutInt32(Config().b(), 858, 19200);
    UserRecord& u = Caller();
    // A handle whose length byte reaches past its field: cut to 30 characters.
    PutText(u.b(), 0, 30, std::string(30, 'H'));
    u.bytes[0] = 40;
    PutText(u.b(), 31, 30, "Somewhere");
    // The location's length byte is at 31 and its nine letters at 32 to 40, so this is byte 41.
    // Expected has a zero there: stale bytes must not reach the file.
    u.bytes[32 + 9] = 'X';  // a stale byte after the location's text
    u.bytes[525] = 7;
    PutInt32(u.b(), 368, 1234);
    PutInt32(u.b(), 384, -2);
    PutInt32(u.b(), 206, 0x01020304);
    // The node block's offsets are counted from 1000, so this is byte 114 of the array. Four
    // different bytes would expose a wrong order.
    PutInt32(Drop().node.data(), 1114 - 1000, 0x11223344);
    Drop().node[1119 - 1000] = 0xAB;
    WriteFile(data_dir + "/placeholder", "");
  }

  // The fields follow one another without gaps up to byte 105, and the text must come already cut
  // to 20 characters.
  std::string Expected(uint8_t activity, const std::string& text) {
    uint8_t rec[106] = {};
    PutText(rec, 0, 30, std::string(30, 'H'));
    PutText(rec, 31, 30, "Somewhere");
    PutInt32(rec, 62, 0x11223344);
    PutInt32(rec, 66, 19200);
    rec[70] = 7;
    rec[71] = activity;
    PutText(rec, 72, 20, text);
    PutInt32(rec, 93, 1234);
    PutInt32(rec, 97, -2);
    PutInt32(rec, 101, 0x01020304);
    rec[105] = 0xAB;
    return Bytes(rec, sizeof rec);
  }
};

TEST_F(NodeFileTest, RecordHoldsTheCallerAndTheActivity) {
  WriteNodeStatus(17, "");
  EXPECT_EQ(ReadFile(data_dir + "/NODE.3"), Expected(17, ""));
}

TEST_F(NodeFileTest, ActivityTextIsCutTo20Characters) {
  WriteNodeStatus(0, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(ReadFile(data_dir + "/NODE.3"), Expected(0, "abcdefghijklmnopqrst"));
}

// The existing file is found despite its lower-case name, and no tail of its 500 bytes may remain
// behind the 106 new ones.
TEST_F(NodeFileTest, LongerOldFileIsReplacedWhole) {
  WriteFile(data_dir + "/node.3", std::string(500, 'z'));  // the BBS's own spelling
  WriteNodeStatus(0, "");
  EXPECT_EQ(ReadFile(data_dir + "/node.3"), Expected(0, ""));
}

// A failed write must neither end the program nor create the directory. For the unmapped drive,
// coming back from the call is the whole check.
TEST_F(NodeFileTest, UnwritableDataDirIsIgnored) {
  PutText(Config().b(), 174, 255, dir + "/MISSING");
  WriteNodeStatus(17, "");
  EXPECT_FALSE(std::filesystem::exists(dir + "/MISSING"));
  PutText(Config().b(), 174, 255, "Q:\\DATA");  // a drive without a mapping
  WriteNodeStatus(17, "");
}

}  // namespace

}  // namespace vellomar
