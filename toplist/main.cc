// vellomar: the monthly upload / download top list, a door for the BBS.
#include "platform/boot.h"
#include "toplist/toplist.h"

int main(int argc, char** argv) { return pc::RunDosProgram(argc, argv, VellomarMain); }
