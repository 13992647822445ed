#pragma once
// Starts other programs from an argument vector, never through a command interpreter: the
// words reach the program exactly as given, so a blank, a quote, ";" or "$(...)" inside a
// word is only text. The program is found on PATH when its name holds no "/".

#include <functional>
#include <string>
#include <vector>

namespace platform {

// The words of a command text as a command line splits them: blanks and tabs separate,
// double quotes group (and are dropped); a text of blanks gives no word.
std::vector<std::string> splitCommandWords(const std::string& text);

// The exit code of an ended child (128 + signal number for a killed one).
using ProcessEnded = std::function<void(int exitCode)>;

// Starts the program and returns at once. False with `error` set when it could not be started
// (empty vector, program not found, no resources). The child is reaped by the one reaper
// thread, which calls `ended` (when given) with its exit code: on that thread, so a caller
// that shows the result hands it to its own thread.
bool startProcess(const std::vector<std::string>& arguments, std::string& error, ProcessEnded ended = {});

// Starts the program and waits for it; the exit code (128 + signal number for a killed
// child), or -1 with `error` set when it could not be started.
int runProcess(const std::vector<std::string>& arguments, std::string& error);

// Stops and joins the reaper thread (at program exit): children still running are left to
// the system and their `ended` is never called. A later start starts the reaper again.
void stopProcessReaper();

}  // namespace platform
