// The DOS program's surroundings: its command line, its environment and its end.
#pragma once

#include <string>
#include <vector>

namespace pc {

// The command line the program was started with (argument 0 is the program).
void SetCommandLine(const std::vector<std::string>& args);
int ParamCount();                 // number of arguments after the program name
std::string ParamStr(int index);  // argument `index` (1-based); empty when absent
// The directory the program was started from, as DOS knows it from the full name
// of the program: the directory of argument 0 when it names one, else that of the
// running program's file; "." when neither is known.
std::string ProgramDirectory();

// The program's name for the sysop (stamped lines, messages on standard error):
// the name a door gave itself (SetProgramName), else argument 0 without its
// directory, else "door".
void SetProgramName(const std::string& name);
std::string ProgramName();
// The program's process number on this system (DOS has none): what names a
// running program to another one, as in a lock's holder.
int ProcessId();
// The environment variable `name`, read afresh on each call; empty when unset.
std::string GetEnv(const std::string& name);
// Sets it, as the program that starts the door (the BBS, a test harness) does.
void SetEnv(const std::string& name, const std::string& value);

// Thrown by Halt() to end the program. Only the program's entry point catches it;
// on the way out every open port, wire and the terminal are put back in order.
struct ProgramExit {
  int code;
};

// Ends the program with the exit code (DOS: low 8 bits).
[[noreturn]] void Halt(int code);

// The program's last act when a signal from outside ends it (SIGQUIT, a second
// hang-up signal): run at the program's next wait, outside the signal handler,
// before the terminal is restored and the signal ends the program. Not run when
// the program comes to no wait within two seconds, nor on a crash. Null: none.
void SetEndBySignal(void (*last_act)());

}  // namespace pc
