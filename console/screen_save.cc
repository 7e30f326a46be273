#include "console/screen_save.h"

void SaveScreen() {}
void RestoreScreen() {}
int SavedScreenBytes() { return 4000; }
