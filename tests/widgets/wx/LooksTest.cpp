// Static texts, style keywords, looks and tool tips, read back from the windows themselves.

#include "core/LogFile.h"
#include "settings/MorvexSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/ElementChanger.h"
#include "widgets/WidgetLists.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/StyleKeywords.h"
#include "widgets/wx/ToolkitStyle.h"
#include "widgets/wx/UiThread.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <climits>
#include <filesystem>

namespace {

class LooksTest : public testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "looks", wxPoint(0, 0), wxSize(420, 260));
        panel = new wxPanel(frame);
    }
    void TearDown() override {
        frame->Destroy();
        guitest::pumpEvents();
        clearFontCache();
    }
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
};

TEST(StyleKeywords, MapToTheToolkitsConstantsByName) {
    EXPECT_EQ(parseStyleModifiers("wxBORDER_SUNKEN", 0), long(wxBORDER_SUNKEN));
    EXPECT_EQ(parseStyleModifiers("wxsunken_border", 0), long(wxBORDER_SUNKEN));
    // Renamed constants whose numbers moved: the name decides, not an old number.
    EXPECT_EQ(styleKeywordValue("wxST_DOTS_END"), long(wxST_ELLIPSIZE_END));
    EXPECT_EQ(styleKeywordValue("wxST_DOTS_MIDDLE"), long(wxST_ELLIPSIZE_MIDDLE));
    EXPECT_EQ(styleKeywordValue("wxTE_DONTWRAP"), long(wxHSCROLL));
    EXPECT_EQ(parseStyleModifiers("wxDEFAULT_FRAME_STYLE-wxRESIZE_BORDER-wxMAXIMIZE_BOX", 0),
              long(wxDEFAULT_FRAME_STYLE & ~wxRESIZE_BORDER & ~wxMAXIMIZE_BOX));
    EXPECT_EQ(parseStyleModifiers("wxST_NO_AUTORESIZE+wxNO_BORDER-wxTE_RICH", 0), long(wxST_NO_AUTORESIZE | wxNO_BORDER));
    EXPECT_EQ(parseStyleModifiers("", 0x42), 0x42);
    EXPECT_EQ(defaultStaticTextStyle(), long(wxST_NO_AUTORESIZE | wxNO_BORDER));

    LogCapture log;
    EXPECT_EQ(parseStyleModifiers("foo+wxTE_READONLY", 0), long(wxTE_READONLY));
    EXPECT_EQ(log.text(), "ERROR unknown style modifier (foo)\n");
}

TEST_F(LooksTest, StaticTextTakesTheLabelLookOfTheSettings) {
    MorvexSettingsGUIElement& look = getMorvexSettings().looks[kLookEditCaption];
    const MorvexSettingsGUIElement saved = look;
    look.colourText = Colour::rgb(200, 10, 20);
    look.font.height = -17;
    look.font.weight = 1;

    StaticTextOptions options;
    options.useLabelLook = true;
    wxStaticText* text = createStaticText(panel, "Drehzahl", wxPoint(10, 12), wxSize(90, 22), options);
    look = saved;

    EXPECT_EQ(text->GetName(), "staticText");
    EXPECT_EQ(text->GetLabel(), "Drehzahl");
    EXPECT_EQ(text->GetPosition(), wxPoint(10, 12));
    EXPECT_EQ(text->GetForegroundColour(), wxColour(200, 10, 20));
    EXPECT_NEAR(text->GetFont().GetPixelSize().GetHeight(), 17, 1);  // the toolkit fits the height to the face
    EXPECT_EQ(text->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_TRUE(text->HasFlag(wxST_NO_AUTORESIZE));
}

// A label's look font and colour are handed to the toolkit as the label is made: what
// reaches the screen is the look's big red text, not the default one.
TEST_F(LooksTest, ALabelsLookFontAndColourReachTheScreen) {
    MorvexSettingsGUIElement& look = getMorvexSettings().looks[kLookEditUnits];
    const MorvexSettingsGUIElement saved = look;
    look.font.height = -40;
    look.colourText = Colour::rgb(220, 0, 0);
    StaticTextOptions options;
    options.useUnitsLook = true;
    wxStaticText* made = createStaticText(panel, "MMMM", wxPoint(10, 12), wxSize(200, 50), options);
    look = saved;
    auto* plain = new wxStaticText(panel, wxID_ANY, "MMMM", wxPoint(10, 90), wxSize(200, 30));
    plain->SetForegroundColour(wxColour(220, 0, 0));
    ASSERT_TRUE(guitest::showAndWait(frame));
    // The height of the red pixels in a label (its letters, wherever the toolkit puts them).
    auto inkHeight = [](wxWindow* label) {
        int first = -1, last = -1;
        for (int y = 0; y < label->GetSize().y; ++y) {
            for (int x = 0; x < 60; x += 3) {
                const wxColour c = guitest::screenPixel(label, wxPoint(x, y));
                if (!c.IsOk() || c.Red() < 150 || c.Green() >= 100 || c.Blue() >= 100) continue;
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
        return first < 0 ? 0 : last - first + 1;
    };
    ASSERT_TRUE(guitest::waitUntil([&] { return inkHeight(plain) > 0; }));
    EXPECT_GT(inkHeight(made), inkHeight(plain) + 10) << "the look's 40-pixel red font, not the default one";
}

TEST_F(LooksTest, ElementColoursFontAndToolTipReachTheWindow) {
    MorvexSettingsGUIElement element;
    element.kind = kKindStaticText;
    element.colourText = Colour::rgb(1, 2, 3);
    element.colourBack = Colour::rgb(250, 240, 230);
    element.font.name = "DejaVu Sans";
    element.font.height = 15;
    element.tooltip = "Sollwert in U/min";
    auto* field = new wxTextCtrl(panel, wxID_ANY, "12", wxPoint(10, 50), wxSize(80, 26));
    applyLook(element, field, true);
    EXPECT_EQ(field->GetForegroundColour(), wxColour(1, 2, 3));
    EXPECT_EQ(field->GetBackgroundColour(), wxColour(250, 240, 230));
    EXPECT_EQ(field->GetFont().GetFaceName(), "DejaVu Sans");
    EXPECT_NEAR(field->GetFont().GetPixelSize().GetHeight(), 15, 1);  // the toolkit fits the height to the face
    ASSERT_NE(field->GetToolTip(), nullptr);
    EXPECT_EQ(field->GetToolTipText(), "Sollwert in U/min");

    // Colours not set leave the theme's alone when only valid ones count.
    const wxColour before = field->GetBackgroundColour();
    MorvexSettingsGUIElement plain;
    applyLook(plain, field, true);
    EXPECT_EQ(field->GetBackgroundColour(), before);

    setToolTipText(field, "!none!");
    EXPECT_EQ(field->GetToolTip(), nullptr);
}

TEST_F(LooksTest, CodeBuiltWidgetTakesTheOverridesPlacementLabelAndFont) {
    PageDescription page;
    MorvexSettingsGUIElement described;
    described.kind = kKindStaticText;
    described.label = "Istwert";
    described.geometry = ElementGeometry{120, 30, 150, 28, -2, -2};
    described.font.height = 19;
    described.font.weight = 1;
    described.colourText = Colour::rgb(0, 128, 0);
    page.addElement(described);

    const std::string label = "ISTWERT";
    ElementChangerRequest request;
    request.elements = &page;
    request.kind = kKindStaticText;
    request.label = &label;
    request.geometry = ElementGeometry{5, 5, 60, 20, -2, -2};
    ElementChanger changer(request);
    changer.applyElement();
    ASSERT_NE(changer.matched, nullptr);
    wxStaticText* text = createStaticText(panel, changer.label, wxPoint(changer.x, changer.y),
                                          wxSize(changer.w, changer.h));
    applyLook(*changer.matched, text, true);

    EXPECT_EQ(text->GetLabel(), "Istwert");
    EXPECT_EQ(text->GetPosition(), wxPoint(120, 30));
    EXPECT_EQ(text->GetSize(), wxSize(150, 28));
    EXPECT_NEAR(text->GetFont().GetPixelSize().GetHeight(), 19, 1);  // the toolkit fits the height to the face
    EXPECT_EQ(text->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(text->GetForegroundColour(), wxColour(0, 128, 0));
}

// Heights beyond what the toolkit takes are limited, the smallest int included; an assertion
// the toolkit raises anyway becomes a log line, never a dialog.
TEST_F(LooksTest, HugeFontHeightsAreLimitedAndToolkitAssertionsAreLogged) {
    LogCapture log;
    installToolkitAssertLogger();
    for (int32_t height : {INT32_MIN, INT32_MAX, 3000000, -3000000}) {
        SCOPED_TRACE(height);
        MorvexSettingsGUIElement element;
        element.font.name = "DejaVu Sans";
        element.font.height = height;
        auto* label = new wxStaticText(panel, wxID_ANY, "big", wxPoint(10, 10));
        applyLook(element, label, false);
        EXPECT_LE(label->GetFont().GetPixelSize().GetHeight(), kLargestFontPixels + 10);
        FontSpec spec;
        spec.name = "DejaVu Sans";
        spec.height = height;
        EXPECT_TRUE(fontFromSpec(spec).IsOk());
        spec.desc = "0;" + std::to_string(height) + ";0;0;0;400;0;0;0;0;3;2;1;34;DejaVu Sans";
        EXPECT_TRUE(fontFromSpec(spec).IsOk());
    }
    EXPECT_EQ(fontPixelHeight(INT32_MIN), kLargestFontPixels);
    EXPECT_EQ(fontPixelHeight(-13), 13);
    EXPECT_EQ(log.text().find("toolkit assertion"), std::string::npos) << log.text();
    wxFAIL_MSG("a test assertion");
    EXPECT_NE(log.text().find("ERROR toolkit assertion"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("a test assertion"), std::string::npos);
    wxSetAssertHandler(nullptr);
}

TEST_F(LooksTest, WindowsFontDescriptionsAreReadAsSuch) {
    FontSpec spec;
    spec.desc = "0;-13;0;0;0;700;0;0;0;0;3;2;1;34;DejaVu Serif";
    wxFont font = fontFromSpec(spec);
    ASSERT_TRUE(font.IsOk());
    EXPECT_EQ(font.GetFaceName(), "DejaVu Serif");
    EXPECT_NEAR(font.GetPixelSize().GetHeight(), 13, 1);  // the toolkit fits the height to the face
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
}

TEST_F(LooksTest, DestroyedWindowsLeaveTheProcessWideLists) {
    auto* first = new wxButton(panel, wxID_ANY, "one");
    auto* second = new wxButton(panel, wxID_ANY, "two");
    setToolTipText(first, "first tip");
    setToolTipText(second, "second tip");
    FontSpec spec;
    spec.height = 14;
    const wxFont* a = applyCachedFont(first, spec);
    const wxFont* b = applyCachedFont(second, spec);
    EXPECT_EQ(a, b) << "one font object for equal font descriptions";
    EXPECT_EQ(cachedFontCount(), 1u);
    EXPECT_EQ(rememberedFontWindowCount(), 2u);
    auto* third = new wxButton(panel, wxID_ANY, "three");
    auto* label = createStaticText(panel, "Drehzahl", wxPoint(0, 0), wxSize(60, 20));
    registerGlobalWidgetName("Speed", first, nullptr);
    registerGlobalWidgetName("Drehzahl", third, label);

    auto& toolTips = getGlobalWidgetLists().toolTips;
    const size_t tipsBefore = toolTips.size();
    delete first;  // a closed dialog's control
    EXPECT_EQ(toolTips.size(), tipsBefore - 1);
    for (const auto& entry : toolTips) EXPECT_NE(entry.first, static_cast<wxWindow*>(first));
    EXPECT_EQ(rememberedFontWindowCount(), 1u);
    EXPECT_EQ(getGlobalWidgetLists().findByName("speed"), nullptr);
    EXPECT_EQ(getGlobalWidgetLists().findByName("drehzahl"), third);
    delete label;
    EXPECT_EQ(getGlobalWidgetLists().labels.count("Drehzahl"), 0u);
    delete third;
    EXPECT_EQ(getGlobalWidgetLists().findByName("drehzahl"), nullptr);
}

// A tool tip set again (one that follows a value) replaces the window's entry in the list.
TEST_F(LooksTest, AToolTipSetAgainReplacesItsEntry) {
    auto* button = new wxButton(panel, wxID_ANY, "one");
    auto& toolTips = getGlobalWidgetLists().toolTips;
    const size_t before = toolTips.size();
    for (int i = 0; i < 50; ++i) setToolTipText(button, "tip " + std::to_string(i));
    EXPECT_EQ(toolTips.size(), before + 1);
    EXPECT_EQ(button->GetToolTipText(), "tip 49");
    const auto entry = std::find_if(toolTips.begin(), toolTips.end(),
                                    [&](const auto& listed) { return listed.first == button; });
    ASSERT_NE(entry, toolTips.end());
    EXPECT_EQ(entry->second, "tip 49");
    delete button;
    EXPECT_EQ(toolTips.size(), before);
}

// Group boxes read their caption flags; the box and its caption land in the name maps of the
// lists being built (the description's and the page's), without the flags.
TEST_F(LooksTest, StaticBoxTakesItsCaptionWithoutFlagsAndIsRegistered) {
    WidgetLists description, page;
    WidgetHelperStatics& statics = getWidgetHelperStatics();
    statics.currentDescriptionLists = &description;
    statics.currentPageLists = &page;
    wxStaticBox* titled = createStaticBox(panel, wxID_ANY, "!pos!Antrieb", wxPoint(10, 10), wxSize(200, 80));
    wxStaticBox* untitled = createStaticBox(panel, wxID_ANY, "!untitled!Bremse", wxPoint(10, 100), wxSize(200, 80));
    statics.currentDescriptionLists = nullptr;
    statics.currentPageLists = nullptr;

    EXPECT_EQ(titled->GetLabel(), "Antrieb");
    EXPECT_EQ(untitled->GetLabel(), "");
    EXPECT_EQ(titled->GetPosition(), wxPoint(10, 10));
    EXPECT_EQ(untitled->GetSize(), wxSize(200, 80));
    for (WidgetLists* lists : {&description, &page}) {
        EXPECT_EQ(lists->findByName("antrieb"), titled);
        EXPECT_EQ(lists->findByName("Bremse"), untitled);
        EXPECT_EQ(lists->findByName("!pos!Antrieb"), nullptr);
    }
    // Nothing is recorded when no lists are being built or the caption is only flags.
    registerWidgetName("!hide!", titled, nullptr);
    EXPECT_EQ(description.names.size(), 2u);
}

// The label pair takes the element's description and units colours; a look element is
// applied and copied into the widget's element without its windows and bit list.
TEST_F(LooksTest, ElementLookReachesControlAndLabelPair) {
    MorvexSettingsGUIElement look;
    look.kind = kKindEditRead;
    look.colourText = Colour::rgb(10, 20, 30);
    look.descColour = Colour::rgb(0, 128, 0);
    look.unitsColour = Colour::rgb(0, 0, 200);
    look.tooltip = "Istwert";
    look.bitNums = "3,2";
    auto* field = new wxTextCtrl(panel, wxID_ANY, "1", wxPoint(100, 10), wxSize(60, 26));
    auto* desc = createStaticText(panel, "Strom", wxPoint(10, 14), wxSize(80, 20));
    auto* units = createStaticText(panel, "A", wxPoint(170, 14), wxSize(30, 20));
    look.widget.value = field;

    MorvexSettingsGUIElement target;
    applyLookToWidgetOrDefault(target, nullptr, &look, field, {desc, units});
    EXPECT_EQ(field->GetForegroundColour(), wxColour(10, 20, 30));
    EXPECT_EQ(desc->GetForegroundColour(), wxColour(0, 128, 0));
    EXPECT_EQ(units->GetForegroundColour(), wxColour(0, 0, 200));
    EXPECT_EQ(field->GetToolTipText(), "Istwert");
    EXPECT_EQ(target.colourText, look.colourText);
    EXPECT_EQ(target.bitNums, "");
    EXPECT_EQ(target.widget.value, nullptr);

    // Neither a look nor a fallback: nothing changes.
    MorvexSettingsGUIElement untouched;
    applyLookToWidgetOrDefault(untouched, nullptr, nullptr, field, {desc, units});
    EXPECT_FALSE(untouched.colourText.isSet());
}

// The page's default look: the first unused "background" element colours the pane.
TEST_F(LooksTest, DefaultLookTakesTheFirstUnusedBackgroundElement) {
    PageDescription page;
    MorvexSettingsGUIElement* used = page.addElement();
    used->kind = kKindBackground;
    used->used = true;
    used->colourBack = Colour::rgb(255, 0, 0);
    MorvexSettingsGUIElement* background = page.addElement();
    background->kind = kKindBackground;
    background->colourBack = Colour::rgb(200, 220, 240);
    applyDefaultLook(panel, &page);
    EXPECT_EQ(panel->GetBackgroundColour(), wxColour(200, 220, 240));
}

// A font never grows past a fitted window's client height, less the font gap.
TEST_F(LooksTest, FittedFontHeightIsLimitedByTheWindow) {
    struct Case {
        int fontHeight, gap, expected;
    } cases[] = {{30, -99, 14}, {30, 4, 10}, {10, 4, 10}, {12, -99, 12}};
    for (const Case& c : cases) {
        auto* text = new wxStaticText(panel, wxID_ANY, "Hg", wxPoint(0, 0), wxSize(80, 14), wxST_NO_AUTORESIZE);
        ASSERT_EQ(text->GetClientSize().GetHeight(), 14);
        MorvexSettingsGUIElement element;
        element.font.height = c.fontHeight;
        element.font.gap = c.gap;
        applyFont(element, text, true);
        // The toolkit fits a pixel height to the face, by one at most.
        EXPECT_NEAR(text->GetFont().GetPixelSize().GetHeight(), c.expected, 1) << c.fontHeight << " gap " << c.gap;
        text->Destroy();
    }
}

TEST_F(LooksTest, SmallGeometryAndFontHelpers) {
    wxPoint position(100, 50);
    wxSize size(40, 20);
    centreOnPosition(wxSize(0, 0), position, size);
    EXPECT_EQ(position, wxPoint(100, 50));
    centreOnPosition(wxSize(10, -5), position, size);
    EXPECT_EQ(position, wxPoint(95, 52));  // -5 / 2 is -2
    EXPECT_EQ(size, wxSize(50, 15));

    wxFont font = panel->GetFont();
    font.SetPixelSize(wxSize(0, 12));
    EXPECT_FALSE(setFontHeight(font, 0));
    EXPECT_FALSE(setFontHeight(font, 12));
    const int32_t anomalies = getWidgetHelperStatics().anomalies;
    EXPECT_TRUE(setFontHeight(font, -16));
    EXPECT_NEAR(font.GetPixelSize().GetHeight(), 16, 1);  // the toolkit fits the height to the face
    EXPECT_EQ(getWidgetHelperStatics().anomalies, anomalies + 1);
    wxFont invalid;
    EXPECT_FALSE(setFontHeight(invalid, 10));
    // Measured once per font: other sizes and weights are told apart, a size seen before
    // gives its first answer.
    for (const int pixels : {11, 17, 11, 17}) {
        for (const bool bold : {false, true}) {
            wxFont sized = panel->GetFont();
            sized.SetPixelSize(wxSize(0, pixels));
            if (bold) sized.MakeBold();
            EXPECT_EQ(measuredPixelHeight(sized), sized.GetPixelSize().GetHeight()) << pixels << " " << bold;
        }
    }

    int widest = 0, total = 0;
    EXPECT_FALSE(textExtentOfItems(nullptr, 2, {"a"}, widest, total));
    ASSERT_TRUE(textExtentOfItems(panel, 3, {"i", "WWWWWW", "x"}, widest, total));
    EXPECT_EQ(widest, panel->GetTextExtent("WWWWWW").GetWidth());
    EXPECT_EQ(total, 3 * (3 + panel->GetTextExtent("WWWWWW").GetHeight()));

    // An opaque background colour of the look makes the text opaque.
    MorvexSettingsGUIElement look;
    EXPECT_EQ(setTransparentFlag(&look, nullptr, 1), 1);
    look.colourBack = Colour::rgb(1, 2, 3, 0);
    EXPECT_EQ(setTransparentFlag(&look, nullptr, 1), 1);
    look.colourBack = Colour::rgb(1, 2, 3);
    EXPECT_EQ(setTransparentFlag(&look, nullptr, 1), 0);
}

// Start-up time marks carry the font statistics once the toolkit side is installed.
TEST_F(LooksTest, TimeMarksReportFontStatistics) {
    installToolkitUiSink();
    const int before = fontStatistics().height;
    wxFont font = panel->GetFont();
    setFontHeight(font, 21);
    EXPECT_EQ(fontStatistics().height, before + 1);
    LogCapture log;
    logTimeMark(", after fonts");
    removeToolkitUiSink();
    const std::string text = log.text();
    EXPECT_NE(text.find(", after fonts font: debugN=0 correctN=0 heightN=" + std::to_string(before + 1) + " "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("windowGetCharHeightN="), std::string::npos) << text;
}

TEST_F(LooksTest, ScreenshotOfStaticTextsAndBitmaps) {
    TempDir images;
    wxInitAllImageHandlers();
    wxImage led(24, 24);
    led.SetRGB(wxRect(0, 0, 24, 24), 0, 180, 0);
    ASSERT_TRUE(led.SaveFile(wxString::FromUTF8(images.file("led_green.png")), wxBITMAP_TYPE_PNG));
    const std::string savedPath = getMorvexSettings().imagesPath;
    getMorvexSettings().imagesPath = images.path() + "\\";
    startImageCache();

    StaticTextOptions title;
    title.textColour = Colour::rgb(0, 0, 160);
    title.fontStep = 4;
    createStaticText(panel, "Achse 1: Drehzahlregler", wxPoint(10, 10), wxSize(300, 30), title);
    createStaticBox(panel, wxID_ANY, "!pos!Regler", wxPoint(5, 45), wxSize(280, 50));
    createStaticText(panel, "Sollwert", wxPoint(10, 60), wxSize(80, 20));
    createStaticText(panel, "U/min", wxPoint(200, 60), wxSize(60, 20));
    new wxStaticBitmap(panel, wxID_ANY, getImageFromList("LED_Green"), wxPoint(100, 100));
    new wxStaticBitmap(panel, wxID_ANY, getImageFromList("led_green#invert=1"), wxPoint(140, 100));
    ASSERT_TRUE(guitest::showAndWait(frame));
    guitest::pumpEvents();
    const std::string shot = guitest::screenshotFolder() + "/static-texts-and-bitmaps.png";
    std::filesystem::create_directories(guitest::screenshotFolder());
    EXPECT_TRUE(guitest::saveScreenshot(shot));

    stopImageCache();
    getMorvexSettings().imagesPath = savedPath;
}

}  // namespace

namespace {

// The tool-tip style sheet names the face before a generic family and never lets a face
// name end its quoted string.
TEST(ToolTipFontStyle, TextForAFont) {
    struct Case {
        ToolTipFontStyle font;
        const char* expected;
    } cases[] = {
        {{"DejaVu Serif", "serif", 14, 700, false},
         "tooltip, tooltip * { font-family: \"DejaVu Serif\", serif; font-size: 14px; font-weight: 700; "
         "font-style: normal; }\n"},
        {{"", "monospace", 9, 400, true},
         "tooltip, tooltip * { font-family: monospace; font-size: 9px; font-weight: 400; font-style: italic; }\n"},
        {{"Odd\"Face\\", "", 0, 1000, false},
         "tooltip, tooltip * { font-family: \"OddFace\", sans-serif; font-weight: 900; font-style: normal; }\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(toolTipFontStyleText(c.font), c.expected) << c.font.face;
}

// The "toolTip" look's font reaches the tool tips through the program's style sheet, at the
// look's height and at the scaled one after a rescale.
TEST_F(LooksTest, TheToolTipLooksFontGoesToTheToolTipStyleSheet) {
    MorvexSettingsGUIElement& look = getMorvexSettings().looks[kLookToolTip];
    const MorvexSettingsGUIElement saved = look;
    look.font.name = "DejaVu Serif";
    look.font.height = 14;
    look.font.weight = 1;
    auto* button = new wxButton(panel, wxID_ANY, "tip");
    setToolTipText(button, "a tip");
    EXPECT_TRUE(scaleToolTipFont(1.0f, 1.0f));
    std::string style = installedToolTipFontStyle();
    EXPECT_NE(style.find("\"DejaVu Serif\""), std::string::npos) << style;
    EXPECT_NE(style.find("font-size: 14px;"), std::string::npos) << style;
    EXPECT_NE(style.find("font-weight: 700;"), std::string::npos) << style;
    EXPECT_TRUE(scaleToolTipFont(1.0f, 1.5f));
    style = installedToolTipFontStyle();
    // 14 * 1.5, one less with the scaled-height correction on.
    const int scaled = getMorvexSettings().fontHeightScaledReduce > 0 ? 20 : 21;
    EXPECT_NE(style.find("font-size: " + std::to_string(scaled) + "px;"), std::string::npos) << style;
    look = saved;
}

}  // namespace

namespace {

// A static text of the pages looks like a plain toolkit text: the same font and colours
// before and after a font of its own is set.
TEST_F(LooksTest, APageTextHasThePlainTextsDefaultLook) {
    auto* plain = new wxStaticText(panel, wxID_ANY, "plain", wxPoint(0, 0), wxSize(80, 20));
    wxStaticText* text = createStaticText(panel, "Drehzahl", wxPoint(0, 30), wxSize(80, 20));
    EXPECT_EQ(text->GetFont(), plain->GetFont());
    EXPECT_EQ(text->GetForegroundColour(), plain->GetForegroundColour());
    EXPECT_EQ(text->GetBackgroundColour(), plain->GetBackgroundColour());
    FontSpec spec;
    spec.height = 15;
    applyCachedFont(text, spec);
    applyCachedFont(plain, spec);
    EXPECT_EQ(text->GetFont(), plain->GetFont());
}

}  // namespace
