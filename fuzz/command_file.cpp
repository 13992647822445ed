// The readers of command files and register scripts: the input is written as a file and
// read as a command file (operations do nothing) and as a register script in test mode.
#include "drive/ZolmarPort.h"
#include "fuzz/support/FuzzFiles.h"
#include "scripting/RegisterScript.h"
#include "scripting/ZolmarCommandLine.h"

#include <cstdint>
#include <string>

namespace {

class QuietCommandLine : public ZolmarCommandLine {
public:
    bool commandOpenPort(const std::string&) override { return true; }
    bool commandClosePort() override { return true; }
    bool commandReadRegister(Regid, uint16_t& value) override {
        value = 0x123;
        return true;
    }
    bool commandLoadAndExecuteScript(const std::string&) override { return true; }
    bool commandRegistersFileToMaps(const std::string&, RegisterMaps& maps) override {
        maps.set16(Regid(0x1b), 0x120);
        return true;
    }
    bool commandRegistersMapsToPort(RegisterMaps&) override { return true; }
    bool commandRegistersPortToMaps(RegisterMaps&) override { return true; }
    bool commandRegistersWriteMapsToFrom(const std::string&, RegisterMaps&, double) override { return true; }
    bool commandSleep(int32_t) override { return true; }
    bool commandReadRegidDefFile(const std::string&) override { return true; }
    void commandFileOutput(const std::string&) override {}
};

std::string inputFile() {
    static const std::string name = fuzzFolder() + "/command.txt";
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // A command file may name any file; device and system files are no command files.
    for (const char* special : {"dev", "proc", "sys"}) {
        if (text.find(special) != std::string::npos) return 0;
    }
    writeWholeFile(inputFile(), text);

    QuietCommandLine commandLine;
    commandLine.runCommandFile(inputFile());

    static ZolmarPort port;  // never opened
    RegisterScript script(RegisterScript::kTest);
    if (script.load(inputFile()) == 0) script.runLines(port);
    return 0;
}
