/*
 * Walks the process-wide lists through start-up in one test: shared variables, machine state
 * constants and intern constants are entered, then settings are applied and a statement replaces a
 * shared value. A callback gathers the log lines in one vector, which is cleared between steps so
 * that each count covers one step. The lists keep their contents, so later steps rely on earlier
 * ones and the order must stay.
 */
#include "core/GlobalExpressionLists.h"
#include "core/LogFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// At file scope because the callback receives just a line and an integer, with no way to reach the
// test's own variables.
std::vector<std::string> logLines;
void collect(const char* line, int32_t) { logLines.push_back(line); }

// The start-up sequence runs once per process, so one test walks through it in order.
TEST(GlobalExpressionLists, StartUpEntersVariablesAndConstants) {
    // Installed before the first variable is entered, so that log line i belongs to variable i. It
    // is removed at the end, or later tests would go on filling logLines.
    getLogFile().setLineCallback(collect, 0);
    ExpressionItemList& global = getGlobalExpressionItemList();
    EXPECT_EQ(&global, &getGlobalExpressionItemList());
    EXPECT_NE(&global, &getInternExpressionItemList());

    enterSharedVariables();
    // Order matters: name i must match both log line i and variable index i, so a variable entered
    // in the middle of start-up belongs at the same place here.
    const char* names[] = {"pi", "e", "true", "false", "tApp", "driveOnline", "debugWindows", "enableStepGenerator",
                           "COMDebug", "internalFirmware", "systemUnits", "currentPageName", "verboseRegisterFile",
                           "versionRegisterFile", "COMTiming", "COMFair", "oscilloCapturing", "oscilloStepping",
                           "registerFileName", "registerFileLoads", "registerFileSaves", "oscilloFileName",
                           "oscilloFileLoads", "oscilloFileSaves", "oscilloScaleChannelMode"};
    // Stops the test on a wrong count, since the loop below indexes logLines without a check of
    // its own.
    ASSERT_EQ(logLines.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(logLines[i].rfind("INFO  add", 0), 0u) << logLines[i];
        EXPECT_NE(logLines[i].find(std::string("name(") + names[i] + ")"), std::string::npos) << logLines[i];
        std::string name, value;
        ASSERT_TRUE(global.getVariableAt(int32_t(i), name, value));
        EXPECT_EQ(name, names[i]);
    }
    EXPECT_EQ(logLines[0], "INFO  addSharedDouble name(pi) value(3.141592653589793116)");
    EXPECT_EQ(logLines[11], "INFO  addSharedString name(currentPageName) value()");

    struct Value {
        const char* name;
        const char* text;
    };
    // "0.0" and "1.0" mark variables entered as doubles; those entered as integers print as "0" or
    // "1".
    const Value values[] = {{"true", "1"},           {"false", "0"},           {"tApp", "0.0"},
                            {"driveOnline", "0"},    {"enableStepGenerator", "1"}, {"verboseRegisterFile", "1"},
                            {"versionRegisterFile", "1.0"}, {"COMFair", "1"}, {"currentPageName", ""}};
    for (const Value& v : values) {
        // The marker tells a variable that was not found from currentPageName, whose text really
        // is empty.
        std::string text = "<none>";
        global.getString(v.name, text);
        EXPECT_EQ(text, v.text) << v.name;
    }
    double pi = 0;
    global.getDouble("pi", pi);
    EXPECT_DOUBLE_EQ(pi, 3.141592653589793);

    logLines.clear();
    addMachineStateConstants();
    EXPECT_TRUE(logLines.empty());
    int32_t state = -1;
    global.getNumber("machineIDLE", state);
    EXPECT_EQ(state, 3);
    global.getNumber("machineERROR", state);
    EXPECT_EQ(state, 1);

    enterInternConstants();
    ExpressionItemList& intern = getInternExpressionItemList();
    const std::pair<const char*, int32_t> constants[] = {
        {"REGID_TYPE_UNKNOWN", 0},  {"REGID_TYPE_READONLY", 1}, {"REGID_TYPE_WRITEONLY", 2},
        {"REGID_TYPE_READWRITE", 3}, {"REGID_TYPE_FUNCTION", 4}, {"REGID_TYPE_SPECIAL", 5},
        {"REGID_TYPE_READONLYEXTRA", 7}, {"REGID_KERN_VERSION", 27}};
    // The loop below finds missing or wrong constants; this count also catches an extra one.
    EXPECT_EQ(intern.variableCount(), int32_t(std::size(constants)));  // none with the value 6
    for (const auto& [name, expected] : constants) {
        int32_t value = -1;
        EXPECT_NE(intern.getNumber(name, value), nullptr) << name;
        EXPECT_EQ(value, expected) << name;
    }

    logLines.clear();
    SharedVariableSettings settings;
    settings.defaultFirmware = 1234;
    settings.inFieldUnits = 1;
    applySettingsToSharedVariables(settings);
    // Eight lines for two fields given here: the remaining settings are applied with their initial
    // values. Seven variables exist since start-up and are set, but inFieldUnits is not among the
    // names above, so it is added.
    ASSERT_EQ(logLines.size(), 8u);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(logLines[i].rfind("INFO  set", 0), 0u) << logLines[i];
    EXPECT_EQ(logLines[1], "INFO  setSharedNumber name(internalFirmware) value(1234)");
    EXPECT_EQ(logLines[7], "INFO  addSharedNumber name(inFieldUnits) value(1)");

    // Shared variables are not protected: a description file may replace pi.
    int32_t item = global.addStatementWithSource("pi = 3", "settings variable=");
    // Both statements use the same list, so 2*pi reads the replaced value and gives 2*3 = 6.
    // Nothing puts pi back afterwards, so a check of its original value must come earlier.
    global.evaluateDouble(item, 0, true);
    int32_t circle = global.addStatement("2*pi");
    EXPECT_EQ(global.evaluateDouble(circle, 0, false), 6);
    getLogFile().setLineCallback(nullptr, 0);
}

}  // namespace
