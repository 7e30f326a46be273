// A lock that tells programs apart that must not run on the same thing at once
// (two doors on one node): DOS's region lock (int 21h, 5Ch) on a file of its own,
// held by the program until it ends. The file holds the holder's process id, so
// that a program refused can name the one that runs.
#pragma once

#include <string>

namespace pc {

// Takes the lock on `dos_path` (created when missing) for the rest of the
// program: released by ReleaseFileLock, at the program's end, or by the system
// when the process goes, however it goes. Returns kDosOk; kDosLockViolation when
// another program holds it, with `*holder` its process id and, when known, its
// name ("12345 (vellomar)"); or the DOS error of a file that cannot be made.
// Taking it again while held is kDosOk. One lock at a time.
int TakeFileLock(const std::string& dos_path, std::string* holder);
// Gives the lock back and removes its file. Nothing when none is held.
void ReleaseFileLock();

}  // namespace pc
