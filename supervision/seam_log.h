// The event schedule and the two chats come in a later step. Until then their entry
// points only note each call here, in order, so that the rules of their callers
// (F1 runs the line chat and then gives Enter; a due event runs, then the next one
// is chosen) can already be checked.
#pragma once

#include <string>
#include <vector>

// The calls so far, oldest first: "LineChat 1", "LineChat 2", "SplitChat",
// "RunEvent", "FindNextEvent". Tests read and clear it.
std::vector<std::string>& SeamLog();
