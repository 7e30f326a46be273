// What a BBS's door line says on the command line about the start, beside the
// settings in the environment: the drop file, the node, the caller's comm handle,
// and the local mode for trying a door with no BBS at all. The door's entry point
// fills it from the options before start-up; start-up reads it, and what it names
// beats the corresponding setting (DOOR_DROP) and what the drop file says.
#pragma once

#include <string>

namespace vellomar {

struct StartOptions {
  std::string drop_file;  // -D / --drop: another BBS's drop file (beats DOOR_DROP)
  int node = 0;           // -N: the node, 1 to 225 (0: not given)
  bool handle_given = false;
  int handle = -1;        // -H: the caller's comm handle (beats the drop file's)
  bool local = false;     // -L: a made-up local caller, no BBS files at all
};

// The one set of options of this run (empty unless the entry point filled it).
StartOptions& CommandLineStart();

}  // namespace vellomar
