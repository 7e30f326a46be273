#include "console/screen_height.h"

void SwitchScreenHeight() {}
