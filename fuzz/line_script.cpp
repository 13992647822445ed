// The line-script interpreter over any script text: no drive, sleeps not slept, key waits
// answered at once, data files only inside a temporary folder, at most 2000 steps a run.
#include "scripting/ZolmarScript.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class Discard : public ZolmarScriptOutput {
public:
    void scriptOutput(const std::string&, bool) override {}
};

const std::string& folder() {
    static const std::string path = [] {
        char name[] = "/tmp/morvex_fuzz_line_script_XXXXXX";
        return std::string(mkdtemp(name) != nullptr ? name : "/tmp");
    }();
    return path;
}

// Data files keep only the last part of their name, so they stay in the folder.
FILE* openInFolder(const std::string& name, const std::string& mode) {
    std::string base = name.substr(name.find_last_of('/') + 1);
    if (base.empty() || base == "." || base == "..") return nullptr;
    return std::fopen((folder() + "/" + base).c_str(), mode.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string scriptName = folder() + "/script.qvx";
    FILE* file = std::fopen(scriptName.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    static Discard discard;
    ZolmarScript script;
    script.hooks.output = &discard;
    script.hooks.sleep = [](int32_t) {};
    script.hooks.keyPoll = [] { return 1; };
    script.hooks.fileOpener = openInFolder;
    if (script.open(scriptName, nullptr) != ZolmarScript::kOk) return 0;
    for (int steps = 0; steps < 2000 && script.step() == ZolmarScript::kOk; ++steps) {
    }
    return 0;
}
