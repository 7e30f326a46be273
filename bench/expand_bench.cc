// Cost per byte of the output path without the wire: the code expander on plain
// and on report-like lines, the local echo of what it makes, and PrintLine of
// 1 MB on a local-only logon (expansion and echo together).
//
//   build-bench/bench/expand_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/local_console.h"
#include "door/door_session.h"
#include "output/code_expander.h"
#include "output/output_pipeline.h"
#include "platform/cpu/machine.h"
#include "platform/bios/video.h"
#include "platform/terminal/console_none.h"

using namespace vellomar;

namespace {

constexpr size_t kTextBytes = 1 << 20;

// 1 MB as plain lines of 79 characters.
std::vector<std::string> PlainLines() {
  std::vector<std::string> lines;
  size_t total = 0;
  for (int i = 0; total < kTextBytes; ++i) {
    std::string line = "| " + std::to_string(i) + ". ";
    while (line.size() < 79) line += static_cast<char>('a' + (line.size() + i) % 26);
    total += line.size();
    lines.push_back(line);
  }
  return lines;
}

// 1 MB as lines shaped like the top-list report: colour codes between fields.
std::vector<std::string> ReportLines() {
  std::vector<std::string> lines;
  size_t total = 0;
  for (int i = 0; total < kTextBytes; ++i) {
    std::string line = "@X01|@X07 " + std::to_string(i % 10 + 1) + ". @X13SomeCaller Name     @X01: @X07" +
                       "    1,234,567  @X03   123  @X05  4567 @X01|";
    total += line.size();
    lines.push_back(line);
  }
  return lines;
}

struct LocalDoor {
  pc::Machine machine{pc::NewRealClock(), pc::NewNoneConsole()};
  LocalDoor() {
    pc::InstallMachine(&machine);
    ResetDoorSession();
    Drop().SetGraphics("ANS");
    Drop().SetLocalOnly(true);
    Caller().bytes[210] = 24;
    pc::SetTextMode(3, false);
    ResetAnsiState();
  }
  ~LocalDoor() {
    machine.Shutdown();
    pc::InstallMachine(nullptr);
  }
};

size_t Bytes(const std::vector<std::string>& lines) {
  size_t n = 0;
  for (const std::string& l : lines) n += l.size();
  return n;
}

void Expand(benchmark::State& state, const std::vector<std::string>& lines) {
  LocalDoor door;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      OutputPieces p = ExpandCodes(line, ExpandPass::kLive);
      benchmark::DoNotOptimize(p);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(lines)));
}

void BM_ExpandPlain(benchmark::State& state) { Expand(state, PlainLines()); }
void BM_ExpandReport(benchmark::State& state) { Expand(state, ReportLines()); }

// The echo of already expanded report lines.
void BM_LocalWriteReport(benchmark::State& state) {
  LocalDoor door;
  std::vector<std::string> expanded;
  for (const std::string& line : ReportLines()) expanded.push_back(ExpandCodes(line, ExpandPass::kLive).piece[0]);
  for (auto _ : state) {
    for (const std::string& line : expanded) LocalWriteLine(line);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(expanded)));
}

void BM_PrintLineLocal(benchmark::State& state) {
  LocalDoor door;
  const std::vector<std::string> lines = state.range(0) == 0 ? PlainLines() : ReportLines();
  for (auto _ : state) {
    for (const std::string& line : lines) PrintLine(line);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(lines)));
}

}  // namespace

BENCHMARK(BM_ExpandPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalWriteReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintLineLocal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
