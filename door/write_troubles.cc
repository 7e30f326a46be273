/*
 * Keeps one list of failed writes for the whole run and a second of notices held back during
 * shutdown. Showing the held notices empties only the second, so WriteTroubles can still name
 * those files afterwards. Both lists outlive a run, so ResetWriteTroubles has to come before the
 * first write of the next.
 */
#include "door/write_troubles.h"

#include <vector>

#include "console/local_console.h"
#include "door/bbs_files.h"
#include "platform/dos/dos.h"

namespace vellomar {

namespace {

struct Trouble {
  std::string dos_path;
  std::string text;
};
std::vector<Trouble> g_troubles;
bool g_holding = false;
std::vector<std::string> g_held;

}  // namespace

std::string SysopPath(const std::string& dos_path) {
  std::string host;
  if (pc::ResolveDosPath(dos_path, true, &host) == pc::kDosOk && !host.empty()) return host;
  return dos_path;
}

void TellWriteTrouble(const std::string& what, const std::string& dos_path, int error) {
  // The path alone decides: a second failure on it is dropped even when `what` or the error
  // differs.
  for (const Trouble& t : g_troubles)
    if (t.dos_path == dos_path) return;
  const std::string text = what + " " + SysopPath(dos_path) + " not written: " + pc::DosErrorText(error);
  g_troubles.push_back({dos_path, text});
  if (g_holding) {
    g_held.push_back(text);
  } else {
    WriteSysopNotice("\xFE " + text);
  }
}

void HoldWriteTroubles() { g_holding = true; }

void ShowHeldWriteTroubles() {
  for (const std::string& text : g_held) WriteSysopLine("\xFE " + text);
  g_held.clear();
  // A new trouble after this is shown at once.
  g_holding = false;
}

std::string WriteTroubles() {
  std::string all;
  for (const Trouble& t : g_troubles) all += (all.empty() ? "" : ", ") + t.text;
  return all;
}

std::string WhatTheRunWentWithout() {
  std::string all = DropFileNotRead();
  const std::string troubles = WriteTroubles();
  if (!troubles.empty()) all += (all.empty() ? "" : ", ") + troubles;
  return all;
}

void ResetWriteTroubles() {
  g_troubles.clear();
  g_held.clear();
  g_holding = false;
}

}  // namespace vellomar
