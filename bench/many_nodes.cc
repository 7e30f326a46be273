// 225 doors on one BBS at once, each on its own node with its own TCP caller,
// while the BBS rewrites USERS.DAT record by record (tests/support/many_nodes.h). Prints
// the wall time of the whole run and the doors' peak memory, and checks that
// every door's report holds no record mixed from two versions and that every
// node has its own capture.
//
//   build/bench/many_nodes [NODES] [DIR] [--no-stops]
//
// NODES defaults to 225, DIR to /tmp/vellomar-many-nodes. With --no-stops the BBS
// rewrites without waiting for the doors to stand still: the mixed rows reported
// then are records Linux let a reader copy while a writer was copying them.
#include "tests/support/many_nodes.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vellomar;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool stop_doors = true;
  for (auto it = args.begin(); it != args.end();) {
    if (*it == "--no-stops") {
      stop_doors = false;
      it = args.erase(it);
    } else {
      ++it;
    }
  }
  const int nodes = args.size() > 0 ? std::atoi(args[0].c_str()) : 225;
  const std::string dir = args.size() > 1 ? args[1] : "/tmp/vellomar-many-nodes";
  if (nodes < 1 || nodes > 225) {
    std::fprintf(stderr, "nodes: 1 to 225\n");
    return 2;
  }
  many_nodes::RunResult r = many_nodes::Run(VELLOMAR_BINARY, dir, nodes, 120, stop_doors);
  int bad_nodes = 0;
  for (const many_nodes::NodeResult& n : r.nodes) {
    std::vector<std::string> problems = many_nodes::CheckNode(dir, n);
    if (problems.empty()) continue;
    ++bad_nodes;
    for (const std::string& p : problems) std::printf("node %d: %s\n", n.node, p.c_str());
  }
  std::printf("nodes                     %d\n", nodes);
  std::printf("wall time                 %.3f s\n", r.wall_seconds);
  std::printf("peak memory, all doors    %.1f MB (largest sum of the doors' resident memory at one moment)\n",
              r.peak_rss_sum_kb / 1024.0);
  std::printf("peak memory, proportional %.1f MB (the same counting shared pages once: sum of Pss)\n",
              r.peak_pss_sum_kb / 1024.0);
  std::printf("peak memory, summed       %.1f MB (sum of each door's own peak, ru_maxrss)\n", r.max_rss_sum_kb / 1024.0);
  std::printf("peak memory, one door     %.1f MB (largest ru_maxrss)\n", r.max_rss_max_kb / 1024.0);
  std::printf("BBS rounds                %d (%lld records rewritten)\n", r.rounds,
              static_cast<long long>(r.records_written));
  std::printf("consistent nodes          %d of %d%s\n", nodes - bad_nodes, nodes, r.timed_out ? " (timed out)" : "");
  return bad_nodes == 0 && !r.timed_out ? 0 : 1;
}
