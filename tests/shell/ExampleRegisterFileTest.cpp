// examples/conveyor-x1.qrf is "a register file saved from that drive": the README offers it to
// Communication > View File... without a drive. It must hold what File > Save registers saves
// from today's simulated drive: the same registers, and the same values of every parameter
// (the read-write and read-extra registers; the read-only ones move with the belt).
//
// After a change of the simulated drive's parameters, write the file anew with
//   MORVEX_WRITE_EXAMPLE_REGISTER_FILE=1 ctest --test-dir build/asan -R ExampleRegisterFile
#include "drive/MorvexSettingsReg.h"
#include "drive/RegistersInfo.h"
#include "drive/ZolmarLoadSave.h"
#include "settings/DescriptionReader.h"
#include "core/ExpressionItemList.h"
#include "settings/MorvexSettings.h"
#include "tests/support/ExamplesFolder.h"
#include "tests/support/LogLines.h"
#include "tests/support/RegisterFileReference.h"
#include "tests/support/SimulatedDriveMotion.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<uint16_t> codesOf(const ReferenceRegisters& registers) {
    std::set<uint16_t> codes;
    for (const auto& [code, value] : registers.values16) codes.insert(code);
    for (const auto& [code, value] : registers.values32) codes.insert(code);
    return codes;
}

TEST(ExampleRegisterFile, HoldsWhatTheSimulatedDriveSaves) {
    LogLines log;
    MorvexSettings settings;
    ExpressionItemList expressions;
    DescriptionReader reader(settings, expressions);
    reader.interpretBuiltInLines();
    ASSERT_TRUE(reader.interpretFile(examplesFolder() + "/settings.txt", {}, true));
    RegistersInfo::setDefinitionList(&settings.regList);

    // The drive as ./scripts/run starts it, turning at its 600 rpm, saved as the window's
    // Save registers saves: every register 1 to 0xff the definitions name, the read-only
    // ones included, in the file version the example's settings ask for.
    SimulatedPort sim;
    std::string error;
    ASSERT_TRUE(loadSimulatedDriveImage(sim.drive, examplesFolder() + "/drive/registers.txt", error)) << error;
    SimulatedDriveMotion motion(sim.drive);
    motion.advance(10.0);
    ASSERT_TRUE(sim.open());
    sim.port.takeFirmware(int32_t(kSimulatedFirmware), "test");
    std::vector<Regid> regids;
    ZolmarLoadSave::collectRegisterList(sim.port, regids, true, false, false);
    TempDir dir;
    const std::string saved = dir.file("saved.qrf");
    ASSERT_EQ(ZolmarLoadSave::saveRegistersToFile(sim.port, saved, regids, settings.versionRegisterFile),
              ZolmarLoadSave::kSaveComplete);
    RegistersInfo::setDefinitionList(nullptr);

    const std::string shippedPath = examplesFolder() + "/conveyor-x1.qrf";
    if (std::getenv("MORVEX_WRITE_EXAMPLE_REGISTER_FILE") != nullptr) {
        std::ofstream(shippedPath, std::ios::binary | std::ios::trunc) << readBytes(saved);
    }
    const ReferenceRegisters fresh = referenceDecode(readBytes(saved));
    const ReferenceRegisters shipped = referenceDecode(readBytes(shippedPath));
    ASSERT_EQ(fresh.outcome, ReferenceRegisters::Outcome::Read);
    ASSERT_EQ(shipped.outcome, ReferenceRegisters::Outcome::Read);
    EXPECT_EQ(shipped.version, fresh.version);
    EXPECT_EQ(codesOf(shipped), codesOf(fresh));

    int32_t parameters = 0;
    for (const MorvexSettingsReg& definition : settings.regList.definitions()) {
        if (definition.type != kRegisterTypeReadWrite && definition.type != kRegisterTypeReadOnlyExtra) continue;
        const uint16_t code = uint16_t(definition.regid.code16());
        SCOPED_TRACE(definition.name);
        if (definition.is32Bit) {
            if (!fresh.values32.count(code)) continue;
            EXPECT_EQ(shipped.values32.count(code) ? shipped.values32.at(code) : ~0u, fresh.values32.at(code));
        } else {
            if (!fresh.values16.count(code)) continue;
            EXPECT_EQ(shipped.values16.count(code) ? int32_t(shipped.values16.at(code)) : -1,
                      int32_t(fresh.values16.at(code)));
        }
        ++parameters;
    }
    EXPECT_GT(parameters, 100);
    // A commissioned drive: rated speed, pole pairs and the current controller's gain set.
    EXPECT_EQ(shipped.values16.count(0x59) ? shipped.values16.at(0x59) : 0, 3000);
    EXPECT_EQ(shipped.values16.count(0x06) ? shipped.values16.at(0x06) : 0, 4);
    EXPECT_NE(shipped.values16.count(0x1c) ? shipped.values16.at(0x1c) : 0, 0);
}

}  // namespace
