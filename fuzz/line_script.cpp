// The line-script interpreter over any script text: no drive, sleeps not slept, key waits
// answered at once, data files only inside a temporary folder, at most 2000 steps a run.
#include "fuzz/support/FuzzFiles.h"
#include "scripting/ZolmarScript.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

class Discard : public ZolmarScriptOutput {
public:
    void scriptOutput(const std::string&, bool) override {}
};

// Data files keep only the last part of their name, so they stay in the folder.
FILE* openInFolder(const std::string& name, const std::string& mode) {
    std::string base = name.substr(name.find_last_of('/') + 1);
    if (base.empty() || base == "." || base == "..") return nullptr;
    return std::fopen((fuzzFolder() + "/" + base).c_str(), mode.c_str());
}

// One interpreter for the process, reset after each input: a new one would fill its
// 16,384-element "r0" every time.
ZolmarScript& interpreter() {
    static Discard discard;
    static ZolmarScript script;
    static const bool hooked = [] {
        script.hooks.output = &discard;
        script.hooks.sleep = [](int32_t) {};
        script.hooks.keyPoll = [] { return 1; };
        script.hooks.fileOpener = openInFolder;
        return true;
    }();
    (void)hooked;
    return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string scriptName = fuzzFolder() + "/script.qvx";
    writeWholeFile(scriptName, std::string(reinterpret_cast<const char*>(data), size));

    ZolmarScript& script = interpreter();
    if (script.open(scriptName, nullptr) == ZolmarScript::kOk) {
        for (int steps = 0; steps < 2000 && script.step() == ZolmarScript::kOk; ++steps) {
        }
    }
    // Reset after the run, not before: an input that ends with more allocations than frees
    // is run again by libFuzzer, looking for a leak.
    script.reset();
    return 0;
}
