#pragma once
// The project's examples/ folder, so tests read the shipped example configuration where it
// stands (every test program is built knowing the project's folder).

#include <string>

inline std::string examplesFolder() { return std::string(MORVEX_SOURCE_DIR) + "/examples"; }
