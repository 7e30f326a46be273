#include "console/local_file_viewer.h"

void ViewLocalFile() {}
std::string LocalReadLine(int max_length) { return ""; }
