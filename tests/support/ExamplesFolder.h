#pragma once
// The project's examples/ folder, found from MORVEX_TEST_DATA (<project>/tests/data, which
// need not exist), so tests read the shipped example configuration where it stands.

#include <cstdlib>
#include <string>

inline std::string examplesFolder() {
    const char* data = std::getenv("MORVEX_TEST_DATA");
    std::string project = data ? data : "tests/data";
    project.erase(project.size() - std::string("/tests/data").size());
    return project + "/examples";
}
