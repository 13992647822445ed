// The state-machine compiler and stepper over arbitrary script files: the input is split at
// the first byte 0 into a main file and a file it may include ("inc.sm"). Compiling, linking
// and a bounded number of ticks must give error texts and a machine status, never a crash,
// a read outside a buffer or an endless tick.

#include "core/ExpressionItemList.h"
#include "fuzz/support/FuzzFiles.h"
#include "scripting/StateMachineManager.h"
#include "scripting/StateMachineShell.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class FuzzExtern : public StateMachineExtern {
public:
    FuzzExtern() {
        global.setLogging(false);
        intern.setLogging(false);
    }
    ExpressionItemList& globalVariables() override { return global; }
    ExpressionItemList& internVariables() override { return intern; }
    std::string logFileName() override { return "fuzz.log"; }
    std::string outputFilesFolder() override { return folder + "/out/"; }
    MorvexSettingsRegList* registerList() override { return nullptr; }
    std::string translate(const std::string& text) override { return text; }
    std::time_t now() override { return 0; }

    ExpressionItemList global, intern;
    std::string folder;
};

// Refuses everything, so that no program is started and no window asked for.
class FuzzShell : public StateMachineShell {
public:
    bool verifyAction(const ScriptActionTexts&) override { return false; }
    bool startFile(const std::string&) override { return false; }
    bool testAllScriptFiles(const std::string&) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = fuzzFolder();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    writeWholeFile(folder + "/main.sm", input.substr(0, split));
    writeWholeFile(folder + "/inc.sm", split == std::string::npos ? std::string() : input.substr(split + 1));

    FuzzExtern services;
    services.folder = folder;
    setStateMachineExtern(&services);
    FuzzShell shell;
    setStateMachineShell(&shell);
    {
        StateMachineList list;
        const int32_t index = list.add("fuzz", folder + "/main.sm", nullptr);
        for (int i = 0; i < 4; ++i) {
            int32_t budget = 50;
            list.tick(index, budget);
        }
        list.runCommand("queue fuzz init");
        int32_t budget = 50;
        list.tick(index, budget);
        StateMachineInfo info;
        list.getInfo(index, info, true, true);
        if (StateMachineManager* machine = list.at(index)) machine->dumpListing();
    }
    setStateMachineShell(nullptr);
    setStateMachineExtern(nullptr);
    return 0;
}
