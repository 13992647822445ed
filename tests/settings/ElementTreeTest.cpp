// The element tree without windows: which widget each described element needs, and the
// parent links that "parent=" texts make, with the error for a missing parent.
#include "settings/ElementTree.h"

#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<MorvexSettingsGUIElement> element(const std::string& text) {
    auto e = std::make_unique<MorvexSettingsGUIElement>();
    e->interpretProperties(text);
    e->sourceFile = "page.txt";
    e->sourceLine = 7;
    return e;
}

TEST(ElementTree, WidgetOfEachKind) {
    struct Case {
        std::string text;
        ElementWidget widget;
    };
    // The keys decide along with the kind: staticText without a label needs no widget, and
    // format=ascii turns an editWrite into a character field.
    const std::vector<Case> cases = {
        {"staticText label=Speed pos=1,1", ElementWidget::kStaticText},
        {"staticText pos=1,1", ElementWidget::kNone},
        {"staticBox label=Motion pos=1,1 size=90,90", ElementWidget::kGroupBox},
        {"editWrite regid=0x31 pos=1,1", ElementWidget::kReadWriteText},
        {"editWrite regid=0x31 format=ascii", ElementWidget::kCharacterField},
        {"editRead regid=0x30", ElementWidget::kReadOnlyText},
        {"editRead", ElementWidget::kNone},  // no regid, position or size
        {"infoBinary regid=0xd8 bit=1", ElementWidget::kOnOffText},
        {"dropDown regid=0x31", ElementWidget::kDropDown},
        {"evaluate condition=x>1", ElementWidget::kEvaluate},
        {"panel image=logo pos=1,1", ElementWidget::kActionPanel},
        {"panel pos=1,1 size=5,5", ElementWidget::kPlainPanel},
        {"ellipse pos=1,1 size=5,5", ElementWidget::kEllipse},
        {"bitList regid=0xd8", ElementWidget::kNone},
    };
    for (const Case& c : cases) EXPECT_EQ(widgetNeededFor(*element(c.text)), c.widget) << c.text;
}

TEST(ElementTree, ParentsOwnTheirChildren) {
    LogLines log;
    std::vector<std::unique_ptr<MorvexSettingsGUIElement>> elements;
    elements.push_back(element("staticBox label=Motion pos=10,10 size=300,130"));
    elements.push_back(element("editRead regid=0x30 pos=5,5 parent=motion"));
    // The parent is still found by its label Motion behind the "!pos!" prefix, just as "motion"
    // above matches in another case.
    elements.push_back(element("editRead regid=0x3a pos=5,35 parent=!pos!Motion"));
    elements.push_back(element("editRead regid=0x31 pos=5,65 parent=Nowhere"));
    elements.push_back(element("editBinary regid=0xd8 bit=2 parent=Nowhere"));  // may float
    // Drops whatever parsing has logged, so the check below sees only the lines from linking.
    log.take();
    EXPECT_EQ(linkElementsToParents(elements), 2);
    EXPECT_EQ(elements[1]->parentElement.value, elements[0].get());
    EXPECT_EQ(elements[2]->parentElement.value, elements[0].get());
    EXPECT_EQ(elements[0]->children.value,
              (std::vector<MorvexSettingsGUIElement*>{elements[1].get(), elements[2].get()}));
    EXPECT_EQ(elements[3]->parentElement.value, nullptr);
    // One line for two elements that name Nowhere: the editRead reports it, the editBinary does
    // not.
    EXPECT_EQ(log.take(), std::vector<std::string>{"ERROR parent (Nowhere) not found, file=page.txt line=7"});
    // linking again rebuilds the same tree
    EXPECT_EQ(linkElementsToParents(elements), 2);
    // Appending to the old list instead of rebuilding it would give 4 here.
    EXPECT_EQ(elements[0]->children.value.size(), 2u);
}

}  // namespace
