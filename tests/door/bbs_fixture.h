// A small BBS laid out in the test's temporary directory: the configuration
// record, the caller's drop record, the string table, written as the BBS writes
// them, and the door programs the start-up and shutdown tests run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "door/bbs_config.h"
#include "door/drop_record.h"
#include "door/record_bytes.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace door_testing {

inline std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// 256-byte string-table records "Entry 1" ... "Entry n".
inline std::string StringTableBytes(int records) {
  std::string out;
  for (int k = 1; k <= records; ++k) {
    uint8_t rec[256] = {};
    PutText(rec, 0, 255, "Entry " + std::to_string(k));
    out += Bytes(rec, sizeof rec);
  }
  return out;
}

// A BBS of node 1 in `dir` with host paths: home `dir`, DataDir `dir`/DATA,
// SystemDir `dir`/SYSTEM, LogDir `dir`/LOGS. A local logon unless a test says
// otherwise; the caller "Zed Tester" with 30 minutes left, language 1.
class BbsTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    home = dir;
    data_dir = dir + "/DATA";
    system_dir = dir + "/SYSTEM";
    log_dir = dir + "/LOGS";
    PutText(config.b(), 0, 30, "Test Board");
    PutText(config.b(), 113, 60, system_dir);
    PutText(config.b(), 174, 255, data_dir);
    PutText(config.b(), 723, 121, log_dir);
    PutText(config.b(), 938, 143, "ATH0");
    PutText(drop.user.b(), 0, 30, "Zed Tester");
    PutText(drop.user.b(), 31, 30, "Testville");
    drop.user.SetTimeLeft(1800);
    drop.user.SetLanguage(1);
    drop.node[1118 - 1000] = 1;
    setenv("KOLTAN", home.c_str(), 1);
  }

  void TearDown() override {
    unsetenv("KOLTAN");
    MachineTest::TearDown();
  }

  void SetSpeed(int32_t speed) { PutInt32(config.b(), 858, speed); }

  void WriteConfig(int node = 1) {
    testing_support::WriteFile(home + "/CONFIG." + std::to_string(node), Bytes(config.b(), config.kSize));
  }
  void WriteDrop(const DropRecord& record, const std::string& name = "KOLDOOR.1") {
    uint8_t bytes[DropRecord::kSize];
    record.ToBytes(bytes);
    testing_support::WriteFile(data_dir + "/" + name, Bytes(bytes, sizeof bytes));
  }
  void WriteStrings(int records, const std::string& name = "STRS1.1") {
    testing_support::WriteFile(system_dir + "/" + name, StringTableBytes(records));
  }
  // Configuration, drop file and a full string table.
  void WriteBbs() {
    WriteConfig();
    WriteDrop(drop);
    WriteStrings(200);
  }

  std::string home, data_dir, system_dir, log_dir;
  BbsConfig config;
  DropRecord drop;
};

}  // namespace door_testing

}  // namespace vellomar
