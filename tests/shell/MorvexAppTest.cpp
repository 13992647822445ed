#include "shell/MorvexApp.h"

#include "core/GlobalExpressionLists.h"
#include "settings/MorvexSettings.h"
#include "widgets/TextPlaceholders.h"

#include <gtest/gtest.h>

namespace {

// The About box (and a mailed settings file's message) shows the web address of
// "aboutVisit=" with its placeholders replaced, as a label shows them.
TEST(MorvexAppTest, TheAboutAddressTakesItsPlaceholders) {
    struct Case {
        const char* visit;
        const char* shown;
    };
    const Case cases[] = {
        {"https://morvex.example/%lang%/manual", "https://morvex.example/de/manual"},
        {"https://morvex.example/%LANG%", "https://morvex.example/DE"},
        {"axis %var:aboutTestAxis:%\\tof the line", "axis 7\tof the line"},
        {"%connected#offline#online%", "online"},
        {"www.morvex.example", "www.morvex.example"},
    };
    setLanguageSource([] { return std::string("de"); });
    getGlobalExpressionItemList().setNumber("aboutTestAxis", 7);
    getGlobalExpressionItemList().setNumber("driveOnline", 1);
    MorvexSettings settings;
    for (const Case& c : cases) {
        settings.aboutVisit = c.visit;
        const std::string about = programAboutText(settings);
        EXPECT_NE(about.find(std::string("\nVisit: ") + c.shown + "\n\n"), std::string::npos) << about;
    }
    getGlobalExpressionItemList().setNumber("driveOnline", 0);
    setLanguageSource(nullptr);
}

}  // namespace
