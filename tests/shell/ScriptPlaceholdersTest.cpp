// Scripts expand the program's text placeholders once the program has started: a formatted
// text ("string.format") names the drive's firmware or a script variable through them.

#include "core/ExpressionItemList.h"
#include "scripting/ScriptTextFormat.h"
#include "shell/MorvexApp.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ScriptPlaceholders, FormattedTextsExpandThePlaceholdersAfterStartUp) {
    TempDir dir(true);
    dir.write("settings.txt", "logFile=placeholders.log\ndefaultFirmware=773\n");
    std::string versionGate;
    ASSERT_TRUE(runCommonStartUp(versionGate)) << versionGate;

    ExpressionItemList scriptVariables;
    scriptVariables.setNumber("step", 2);
    struct Case {
        const char* format;
        const char* expected;
    } cases[] = {
        {"Firmware %firmware%", "Firmware 773"},
        {"step %var:step:#zero#one#two%", "step two"},
        {"%connected#offline#online%", "offline"},
        {"%type%", "0"},
        {"no placeholder 50%", "no placeholder 50%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatScriptText(c.format, 0, false, "", &scriptVariables, false), c.expected) << c.format;
    // A value's text is printed first; placeholders it brings are expanded too.
    EXPECT_EQ(formatScriptText("name %s", 0, true, "%var:step:%", &scriptVariables, false), "name 2");
    closeProgramLog();
}

}  // namespace
