// Reading the node's BBS configuration and drop file, and writing the node file.
#pragma once

#include <string>

void ReadBbsConfig();
void ReadDropFile();
// Writes NODE.<node> with the activity code and text; failures are ignored.
void WriteNodeStatus(uint8_t activity, const std::string& text);
