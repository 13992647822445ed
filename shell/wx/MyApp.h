#pragma once
// The window program: start-up in window mode (the shared start-up, then the preferences
// file, the language and its catalogues, the register-file maker line, the main window,
// its start and the register-table dumps) and the orderly exit. app/main.cpp runs it when
// the program is started without arguments; the batch mode never reaches it and never
// starts the toolkit.

#include "platform/ShutdownSignals.h"

#include <cstdint>
#include <memory>
#include <string>

class MyFrame;

// Runs the toolkit with the program's application; the process exit status (1 when
// start-up stopped, for example at the version gate).
int runMorvexWindowApp(int argc, char** argv);

// The start-up steps of window mode inside a running toolkit, in the working folder that
// holds settings.txt: the main window shown, or null when start-up stopped (the version
// gate's box was shown). Used by the application and by tools that run the real start-up.
MyFrame* startWindowMode();
// Everything startWindowMode set up, undone after the main window has gone.
void endWindowMode();
// SIGINT, SIGTERM and SIGHUP close the main window as File > Exit does, on the user-interface
// thread; a second one ends the process at once. Kept for as long as the toolkit runs.
std::unique_ptr<platform::ShutdownSignals> closeMainWindowOnSignals();

// The version gate shows the toolkit's box directly (not through the program's message
// function, which the settings may turn into the non-modal list). Tests answer it here
// (null: the toolkit's box).
using VersionGateBox = int32_t (*)(const std::string& message, const std::string& caption, int32_t style);
void setVersionGateBox(VersionGateBox box);
