#pragma once
// The progress windows of state-machine scripts: each is the main frame's progress dialog
// behind a ZolmarWindowProgress, so scripts on any thread only post to it. Hand
// makeScriptProgressWindow to ProgramStateMachineShell as its progress factory.

#include "scripting/StateMachineShell.h"

#include <memory>
#include <string>

// Null when the main frame has no progress dialog.
std::unique_ptr<ScriptProgressWindow> makeScriptProgressWindow(const std::string& text);
