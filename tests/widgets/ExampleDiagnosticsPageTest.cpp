// The described diagnostics page of examples/: it reads without errors or warnings through
// the description reader, and every action text on it verifies.
#include "widgets/ActionLanguage.h"

#include "core/ExpressionItemList.h"
#include "settings/DescriptionReader.h"
#include "settings/ElementTree.h"
#include "settings/MorvexSettings.h"
#include "tests/support/ExamplesFolder.h"
#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The described diagnostics page: read without errors, every action verifies.
TEST(ExampleDiagnosticsPage, DiagnosticsPageReadsAndItsActionsVerify) {
    LogLines log;
    MorvexSettings settings;
    ExpressionItemList expressions;
    DescriptionReader reader(settings, expressions);
    reader.interpretBuiltInLines();
    ASSERT_TRUE(reader.interpretFile(examplesFolder() + "/settings.txt", {}, true));
    for (const std::string& line : log.take()) {
        EXPECT_FALSE(line.starts_with("ERROR") || line.starts_with("WARN")) << line;
    }
    DescribedPage* page = settings.findGUIPage("Diagnostics");
    ASSERT_NE(page, nullptr);
    const auto& elements = page->description.elements;
    ASSERT_EQ(elements.size(), 17u);
    EXPECT_EQ(elements[0]->kind, kKindStaticBox);
    EXPECT_EQ(elements[1]->parent, "Motion");
    int32_t actions = 0;
    for (const auto& element : elements) {
        if (element->action.empty()) continue;
        ++actions;
        EXPECT_TRUE(ActionItemThings::verifyAction(element->action)) << element->action;
    }
    EXPECT_EQ(actions, 4);  // the stop and evaluate actions, and the two machine buttons
    EXPECT_EQ(elements[11]->url, "https://example.org/morvex/manual.html");
    EXPECT_EQ(elements[12]->kind, kKindEvaluate);
    EXPECT_EQ(elements[12]->label, "trigger:rising");
    EXPECT_EQ(elements[12]->condition, "x>100");
    EXPECT_EQ(linkElementsToParents(elements), 6);
    EXPECT_EQ(elements[0]->children.value.size(), 6u);
    EXPECT_EQ(widgetNeededFor(*elements[12]), ElementWidget::kEvaluate);
    EXPECT_EQ(page->description.bitListElements, std::vector<MorvexSettingsGUIElement*>{elements[13].get()});
    EXPECT_EQ(widgetNeededFor(*elements[14]), ElementWidget::kGauge);
    for (const std::string& line : log.take()) EXPECT_FALSE(line.starts_with("ERROR")) << line;
}

}  // namespace
