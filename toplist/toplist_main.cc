#include "toplist/toplist.h"

int VellomarMain() { return 0; }
