#pragma once
// Starts other programs from an argument vector, never through a command interpreter: the
// words reach the program exactly as given, so a blank, a quote, ";" or "$(...)" inside a
// word is only text. The program is found on PATH when its name holds no "/".

#include <string>
#include <vector>

namespace platform {

// The words of a command text as a command line splits them: blanks and tabs separate,
// double quotes group (and are dropped); a text of blanks gives no word.
std::vector<std::string> splitCommandWords(const std::string& text);

// Starts the program and returns at once; the child is reaped in the background. False with
// `error` set when it could not be started (empty vector, program not found, no resources).
bool startProcess(const std::vector<std::string>& arguments, std::string& error);

// Starts the program and waits for it; the exit code (128 + signal number for a killed
// child), or -1 with `error` set when it could not be started.
int runProcess(const std::vector<std::string>& arguments, std::string& error);

}  // namespace platform
