// The top-list program: the main line of the door.
#pragma once

// Runs the whole program on the installed machine; returns the exit code.
int VellomarMain();
