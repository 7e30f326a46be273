// Reading the node's BBS configuration and drop file, and writing the node file.
#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

// The node's configuration file: the BBS home directory (KOLTAN, read afresh),
// "\CONFIG.", the node number in decimal.
std::string ConfigFilePath(int node);

// Reads CONFIG.<node> into the door's BbsConfig. A file that cannot be opened
// leaves the record as it is (all zero at start-up); one that opens but holds no
// whole record, or cannot be read or closed, is a fatal I/O error.
void ReadBbsConfig();
// Reads KOLDOOR.<node> from DataDir into the drop record, then SXDOOR.<node> in its
// place when the configuration asks for it and the file exists. Open failures
// leave the record as it was; a short file or a read error is fatal.
void ReadDropFile();
// For the line that tells the sysop how the run ended: "without a drop file: PATH
// could not be read" when the node's drop file could not be opened at start-up
// (the caller's data then stayed empty, without a word on the local screen),
// else "".
std::string DropFileNotRead();
// A fresh program (ResetFramework): no drop file has failed yet.
void ResetDropFileNotRead();
// Writes NODE.<node> in DataDir with the activity code and text (cut to 20
// characters): one zero-filled 106-byte record, made as NODE<node>.NEW and renamed
// whole. A failure leaves the node file as it was and no NODE<node>.NEW, and is told
// to the sysop (door/write_troubles.h); the door goes on. Nothing is written when
// the door started from another BBS's drop file.
void WriteNodeStatus(uint8_t activity, const std::string& text);
// One door at a time on a node: a region lock (DOS's int 21h 5Ch) on the file
// NODE<node>.LCK in DataDir, held for the rest of the run, with the holder's
// process written at its start. When another door holds it, start-up fails with
// a notice that names that door's process (exit code 1).
void LockNode();
// Gives the node's lock back (the ends of a run). Nothing when none is held.
void UnlockNode();

}  // namespace vellomar
