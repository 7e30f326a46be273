#include "output/file_display.h"

bool DisplayFile(const std::string& name) { return false; }
bool DisplayFileRaw(const std::string& name) { return false; }
std::string ResolveDisplayName(const std::string& name, bool raw) { return name; }
