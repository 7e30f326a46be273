// `bbsfile check NODE`: what the door would meet on that node, before a caller
// arrives. Each DOS path the door uses (from KOLTAN and the node's configuration
// and drop file), the host path the drive settings DOOR_DRIVE_X map it to and
// whether it is there; then the node's port: the driver, the UART or FOSSIL port
// and the wire its DOOR_COMn setting attaches.
#pragma once

#include <ostream>

namespace vellomar {

namespace bbsfile {

// Writes the report for `node` (1 to 225) to `out`. Returns 0 when everything
// the door needs is there, 1 when something is missing or the port of a remote
// node has no wire.
int CheckNode(int node, std::ostream& out);

}  // namespace bbsfile

}  // namespace vellomar
