// Register definition lines ("regid=" and their keys) from the settings files: every line
// of the input is added to a definition list, then the definitions are looked up, asked
// the refresh queries and dumped.

#include "drive/MorvexSettingsRegList.h"
#include "drive/ParaTab.h"
#include "drive/RegistersInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Just two names pass, so a definition line can carry units that are accepted as well as units,
// such as "rps", that are refused.
bool someUnitsKnown(const std::string& name) { return name == "rpm" || name == "mm"; }

// "motion" names another key, "speed", and "loop" names itself, so the lists hold both a nested
// reference and a cycle.
const UnitsNameMap& unitsLists() {
    static const UnitsNameMap lists = {{"motion", "speed,accel"}, {"speed", "rpm,rps"}, {"loop", "loop,mm"}};
    return lists;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser runs on the first input only; later inputs in the same process reuse
    // the table and the units check set here.
    static bool once = [] {
        setParaTab(&builtInParaTab());
        setUnitsDefinitionCheck(someUnitsKnown);
        return true;
    }();
    (void)once;

    std::string input(reinterpret_cast<const char*>(data), size);
    MorvexSettingsRegList list;
    MorvexSettingsRegList extra(true);
    size_t start = 0;
    // With <= an empty input still gives one empty line, and "a\n" gives "a" and then "" (start 2,
    // size 2). Lines after the 32nd are not read.
    for (int lines = 0; lines < 32 && start <= input.size(); ++lines) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(start, end - start);
        list.addFromLine(line, unitsLists());
        extra.addFromLine(line, unitsLists());
        start = end + 1;
    }

    // The list is a local object, so the pointer registered here has to be cleared again before
    // the function returns.
    RegistersInfo::setDefinitionList(&list);
    RegistersInfo info;
    for (int32_t version : {0, 1, 150, -1, 0x7fffffff}) {
        info.setFirmwareVersion(version, RegistersInfo::kSourceFromDrive);
        for (const MorvexSettingsReg& definition : list.definitions()) {
            const Regid& regid = definition.regid;
            (void)info.registerType(regid);
            (void)info.is32Bit(regid);
            (void)info.isUnsigned(regid);
            (void)info.isAvailable(regid, true);
            // As a 16-bit value 0x8001 is -32767 when signed and 32769 when unsigned, so the
            // register's signedness matters to the widening.
            bool lowHalfOnly = false;
            (void)info.promoteValue(regid, 0x8001, lowHalfOnly);
            (void)extra.findDefinition(regid, version);
            (void)definition.units.unitName(regid, 1);
            (void)formatSpecialValue(definition.format, 0xC0A80001u);
        }
    }
    RegistersInfo::setDefinitionList(nullptr);
    (void)list.addLog();
    return 0;
}
