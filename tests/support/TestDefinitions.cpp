/*
 * Fills a definition list from text lines, installs it and the optional table through global
 * setters, and gives simulated registers values derived from their numbers.
 */
#include "tests/support/TestDefinitions.h"

#include "drive/ParaTab.h"
#include "drive/RegistersInfo.h"
#include "tests/support/SimulatedDrive.h"

TestDefinitions::TestDefinitions(std::initializer_list<std::string> lines, bool withParaTab) {
    for (const std::string& line : lines) add(line);
    RegistersInfo::setDefinitionList(&list_);
    setParaTab(withParaTab ? &builtInParaTab() : nullptr);
}

TestDefinitions::~TestDefinitions() {
    // The installed pointer refers to a member, so it is cleared before the list is destroyed.
    RegistersInfo::setDefinitionList(nullptr);
    setParaTab(nullptr);
}

void TestDefinitions::add(const std::string& line) { list_.addFromLine(line, UnitsNameMap{}); }

uint32_t builtInRegisterValue(int32_t number, bool is32Bit) {
    // Register 0x20 gives 0x2020 at 16 bits and 0x2020005a at 32 bits, so the two words of a wide
    // value differ.
    uint32_t value = uint32_t(number) * 0x0101u;
    return is32Bit ? (value << 16) | 0x5a : value;
}

void defineBuiltInRegisters(SimulatedDrive& drive) {
    for (const ParaTabEntry& entry : builtInParaTab())
        drive.define(Regid(entry.number), entry.is32Bit ? 32 : 16, builtInRegisterValue(entry.number, entry.is32Bit));
}
