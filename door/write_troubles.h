// Files the door writes for the BBS and its sysop and may fail to write (the node
// file, the activity log): the call goes on without them, as the BBS expects, but
// never in silence. The sysop is told once per file on the local screen, and the
// line that tells how the run ended names each of them.
#pragma once

#include <string>

namespace vellomar {

// A DOS path as the sysop of this system finds it: the host path it stands for
// ("/srv/bbs/NODE.1"), or the DOS path itself when its drive or directories do
// not resolve.
std::string SysopPath(const std::string& dos_path);

// `what` ("node file") at `dos_path` could not be written, with DOS error
// `error`: the notice "■ node file /srv/bbs/NODE.1 not written: access denied"
// the first time for that file (during the shutdown it waits for the closing
// lines, ShowHeldWriteTroubles), and the same text kept for the end of the run.
void TellWriteTrouble(const std::string& what, const std::string& dos_path, int error);
// The shutdown clears the local screen: notices told from here on wait for
// ShowHeldWriteTroubles.
void HoldWriteTroubles();
void ShowHeldWriteTroubles();
// The files not written so far, joined by ", "; "" when none.
std::string WriteTroubles();
// What the line that tells how the run ended adds for the sysop: the drop file
// not read (door/bbs_files.h) and the files not written; "" when nothing.
std::string WhatTheRunWentWithout();
// Program start: nothing failed yet.
void ResetWriteTroubles();

}  // namespace vellomar
