// Door start-up: finds the BBS, checks the node and its configuration, reads the
// caller's data, opens the comm port and lays out the local screen. Either
// completes or ends the program with exit code 1 and a notice on the local screen.
#pragma once

#include <string>

namespace vellomar {

// Where the caller and the line may come from: this BBS's own files only, or
// also another BBS's drop file when the setting DOOR_DROP names one
// (foreign_start.h).
// A door's local mode (-L) starts a made-up local caller (local_start.h).
enum class DoorStart { kBbsFiles, kBbsOrDropFile, kLocalCaller };

void DoorStartUp(DoorStart from = DoorStart::kBbsOrDropFile);

// Start-up steps 10 to 17 (run-time fields, port, capture, status line, window),
// after the records are filled. Part of DoorStartUp.
void FinishStartUp();

// Argument 1 as a node number: decimal digits only, 1 to 225 ("01" is node 1).
// Long digit strings are caught before they could overflow.
bool ParseNodeNumber(const std::string& text, int* node);

// Clears the local screen, writes the start-up failure notice with `message` as
// its third line and ends the program with exit code 1.
[[noreturn]] void FailStartUp(const std::string& message);

// The text without a last "\".
std::string DropTrailingBackslash(const std::string& text);

// The 57-character banner that heads the framework's notices.
extern const char* const kBannerLine57;
// The framework's version, as the banner gives it.
extern const char* const kDoorVersion;

// For the sysop at a shell, before any BBS setting is looked at: "--help" or
// "--version" as the only argument prints `help` or "<program> <version>" to
// standard output and gives 0. Any other command line gives -1 and is the door's
// (a BBS passes a node number first, never an option).
int AnswerHelpOrVersion(int argc, char** argv, const char* program, const char* help);

// Clears the local screen and writes banner, rule and `message` (the notice that
// start-up failures and the top list's missing-file message use); also tells the
// sysop on standard error when the screen is not shown.
void ShowNotice(const std::string& message);

}  // namespace vellomar
