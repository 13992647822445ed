#include "widgets/wx/Looks.h"

#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "settings/CaptionFlags.h"
#include "settings/MorvexSettings.h"
#include "settings/RegisterTextLookup.h"
#include "widgets/ReadableText.h"
#include "widgets/WidgetLists.h"
#include "widgets/wx/StyleKeywords.h"
#include "widgets/wx/ToolkitStyle.h"
#include "widgets/wx/WxText.h"

#include <wx/image.h>
#include <wx/settings.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

FontStatistics statistics;

struct CachedFont {
    FontSpec spec;
    wxFont font;
};

// The one font cache and the font each window last asked for.
std::vector<std::unique_ptr<CachedFont>> fontCache;
std::map<const wxWindow*, FontSpec> windowFontSpecs;

// Runs `forget` when the window is destroyed; the lists it cleans live until process exit.
template <typename Forget>
void forgetOnDestroy(wxWindow* window, Forget forget) {
    window->Bind(wxEVT_DESTROY, [window, forget](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == window) forget(window);
    });
}

void mergeSpec(FontSpec& into, const FontSpec& from) {
    const FontSpec defaults;
    if (!from.name.empty()) into.name = from.name;
    if (!from.desc.empty()) into.desc = from.desc;
    if (from.height != defaults.height) into.height = from.height;
    if (from.width != -1 && from.width != defaults.width) into.width = from.width;
    if (from.gap != defaults.gap) into.gap = from.gap;
    if (from.weight != defaults.weight) into.weight = from.weight;
    if (from.family != defaults.family) into.family = from.family;
    if (from.heightInPoints) into.heightInPoints = true;
}

wxFontFamily familyOf(int32_t family) {
    switch (family) {
    case 71: return wxFONTFAMILY_DECORATIVE;
    case 72: return wxFONTFAMILY_ROMAN;
    case 73: return wxFONTFAMILY_SCRIPT;
    case 74: return wxFONTFAMILY_SWISS;
    case 75: return wxFONTFAMILY_MODERN;
    case 76: return wxFONTFAMILY_TELETYPE;
    default: return wxFONTFAMILY_DEFAULT;
    }
}

// "0;-13;0;0;0;400;0;0;0;0;3;2;1;34;Arial": version, height, width, escapement, orientation,
// weight, italic, underline, strike-out, charset, ..., face name last.
bool fontFromWindowsDescription(const std::string& desc, wxFont& font) {
    std::vector<std::string> fields = splitQuoted(desc, ";");
    if (fields.size() < 14) return false;
    const int height = fontPixelHeight(std::atoll(fields[1].c_str()));
    const int weight = std::atoi(fields[5].c_str());
    wxFontInfo info;
    info.FaceName(toWxString(fields.back()));
    if (weight >= 600) info.Bold();
    if (weight > 0 && weight < 400) info.Light();
    if (std::atoi(fields[6].c_str()) != 0) info.Italic();
    if (std::atoi(fields[7].c_str()) != 0) info.Underlined();
    font = wxFont(info);
    // Set afterwards: only this sets the height in pixels exactly.
    if (font.IsOk() && height > 0) font.SetPixelSize(wxSize(0, height));
    return font.IsOk();
}

}  // namespace

int fontPixelHeight(int64_t height) {
    // Widened first: the absolute value of the smallest int does not exist as an int.
    const int64_t pixels = height < 0 ? -height : height;
    return int(std::min<int64_t>(pixels, kLargestFontPixels));
}

int measuredPixelHeight(const wxFont& font) {
    // Pages set hundreds of windows to a handful of fonts: the description names the font.
    static std::map<wxString, int> measured;
    const wxString key = font.GetNativeFontInfoDesc();
    auto found = measured.find(key);
    if (found != measured.end()) return found->second;
    const int height = font.GetPixelSize().GetHeight();
    if (!key.empty()) measured.emplace(key, height);
    return height;
}

wxColour toWxColour(const Colour& colour) {
    if (!colour.isSet()) return wxNullColour;
    return wxColour(colour.red, colour.green, colour.blue, colour.alpha);
}

wxFont fontFromSpec(const FontSpec& spec) {
    if (!spec.desc.empty()) {
        wxFont font;
        if (fontFromWindowsDescription(spec.desc, font)) return font;
        font.SetNativeFontInfoUserDesc(toWxString(spec.desc));
        if (font.IsOk()) return font;
    }
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetFamily(familyOf(spec.family));
    if (!spec.name.empty()) font.SetFaceName(toWxString(spec.name));
    if (spec.weight == 1) font.SetWeight(wxFONTWEIGHT_BOLD);
    else if (spec.weight == -1) font.SetWeight(wxFONTWEIGHT_LIGHT);
    else if (spec.weight != 0) font.SetWeight(wxFONTWEIGHT_NORMAL);
    if (spec.height != -1 && spec.height != 0) {
        const int height = fontPixelHeight(spec.height);  // a negative (character) height counts as its size
        if (spec.heightInPoints) font.SetPointSize(height);
        else font.SetPixelSize(wxSize(spec.width > 0 ? fontPixelHeight(spec.width) : 0, height));
    }
    return font;
}

namespace {

const wxWindow* unshownPageTakingLooks = nullptr;

bool takesLooks(const wxWindow* window) { return window->IsShown() || window == unshownPageTakingLooks; }

}  // namespace

LooksForUnshownPage::LooksForUnshownPage(const wxWindow* page) : previous_(unshownPageTakingLooks) {
    unshownPageTakingLooks = page;
}

LooksForUnshownPage::~LooksForUnshownPage() { unshownPageTakingLooks = previous_; }

bool setWindowColour(const Colour& colour, wxWindow* window, bool background) {
    if (window == nullptr || !colour.isSet()) return false;
    if (background) window->SetBackgroundColour(toWxColour(colour));
    else window->SetForegroundColour(toWxColour(colour));
    return true;
}

void applyLook(const MorvexSettingsGUIElement& element, wxWindow* window, bool onlyValidColours) {
    // A dialog takes its look while it is still hidden, before it is first shown.
    if (window == nullptr || (!takesLooks(window) && !window->IsTopLevel())) return;
    applyFont(element, window, false);
    if (!onlyValidColours || element.colourText.isSet()) window->SetForegroundColour(toWxColour(element.colourText));
    if (!onlyValidColours || element.colourBack.isSet()) window->SetBackgroundColour(toWxColour(element.colourBack));
    if (!element.tooltip.empty()) setToolTipText(window, element.tooltip);
}

namespace {

// The cache's font of a complete spec (made once).
const CachedFont& cachedFontOf(const FontSpec& working) {
    for (const auto& candidate : fontCache) {
        if (candidate->spec == working) return *candidate;
    }
    fontCache.push_back(std::make_unique<CachedFont>(CachedFont{working, fontFromSpec(working)}));
    return *fontCache.back();
}

}  // namespace

const wxFont* applyCachedFont(wxWindow* window, const FontSpec& spec, const FontSpec* override1,
                              const FontSpec* override2) {
    if (window == nullptr || !takesLooks(window)) return nullptr;
    FontSpec working;
    auto remembered = windowFontSpecs.find(window);
    const bool known = remembered != windowFontSpecs.end();
    if (known) working = remembered->second;
    mergeSpec(working, spec);
    if (override1 != nullptr) mergeSpec(working, *override1);
    if (override2 != nullptr) mergeSpec(working, *override2);
    const CachedFont& record = cachedFontOf(working);
    if (!known) forgetOnDestroy(window, [](wxWindow* gone) { windowFontSpecs.erase(gone); });
    windowFontSpecs[window] = working;
    if (record.font.IsOk()) window->SetFont(record.font);
    return &record.font;
}

size_t cachedFontCount() { return fontCache.size(); }

size_t rememberedFontWindowCount() { return windowFontSpecs.size(); }

void clearFontCache() {
    fontCache.clear();
    windowFontSpecs.clear();
}

void setToolTipText(wxWindow* control, const std::string& text) {
    if (control == nullptr) return;
    if (text == "!none!") {
        control->UnsetToolTip();
        getGlobalWidgetLists().forgetWindow(control);
        return;
    }
    control->SetToolTip(toWxString(text));
    auto& toolTips = getGlobalWidgetLists().toolTips;
    const bool wasEmpty = toolTips.empty();
    // One entry per window: a tool tip that follows a value is set again and again.
    bool listed = false;
    for (auto& entry : toolTips) {
        if (entry.first != control) continue;
        entry.second = text;
        listed = true;
    }
    if (listed) return;
    toolTips.emplace_back(control, text);
    forgetOnDestroy(control, [](wxWindow* gone) { getGlobalWidgetLists().forgetWindow(gone); });
    if (wasEmpty) scaleToolTipFont(1.0f, 1.0f);
}

void registerGlobalWidgetName(const std::string& caption, wxWindow* widget, wxWindow* label) {
    if (widget == nullptr || caption.empty()) return;
    getGlobalWidgetLists().registerName(caption, widget, label);
    auto forget = [](wxWindow* gone) { getGlobalWidgetLists().forgetWindow(gone); };
    forgetOnDestroy(widget, forget);
    if (label != nullptr) forgetOnDestroy(label, forget);
}

bool scaleToolTipFont(float, float y) {
    const auto& toolTips = getGlobalWidgetLists().toolTips;
    const FontSpec& look = getMorvexSettings().looks[kLookToolTip].font;
    if (toolTips.empty() || toolTips.front().first == nullptr || look.height == -1) return false;
    static int baseHeight = 0;
    static int lastHeight = 0;
    if (baseHeight == 0) baseHeight = fontPixelHeight(look.height);
    int height = int(float(baseHeight) * y);
    if (getMorvexSettings().fontHeightScaledReduce > 0 && height != baseHeight) --height;
    if (height <= 0 || height == lastHeight) return true;
    lastHeight = height;
    // GTK shows every tool tip in one shared window: the font goes to all of them.
    const wxFont font = fontFromSpec(look);
    ToolTipFontStyle style;
    style.pixelHeight = height;
    if (font.IsOk()) {
        style.face = toStdString(font.GetFaceName());
        switch (font.GetFamily()) {
        case wxFONTFAMILY_ROMAN: style.genericFamily = "serif"; break;
        case wxFONTFAMILY_MODERN:
        case wxFONTFAMILY_TELETYPE: style.genericFamily = "monospace"; break;
        case wxFONTFAMILY_SCRIPT: style.genericFamily = "cursive"; break;
        case wxFONTFAMILY_DECORATIVE: style.genericFamily = "fantasy"; break;
        default: break;
        }
        style.weight = font.GetNumericWeight();
        style.italic = font.GetStyle() == wxFONTSTYLE_ITALIC;
    }
    installToolTipFontStyle(toolTipFontStyleText(style));
    return true;
}

namespace {

// A static text whose default look (font and colours) is the theme's label look, worked out
// once: the toolkit would work it out for each text again (a style pass of its own) every
// time the text's font is asked for before one is set, twice for each font set. Texts have
// no style of their own that could change it.
class ThemedStaticText : public wxStaticText {
public:
    using wxStaticText::wxStaticText;
    wxVisualAttributes GetDefaultAttributes() const override {
        static const wxVisualAttributes theme = wxStaticText::GetClassDefaultAttributes();
        return theme;
    }
};

}  // namespace

wxStaticText* newStaticText(wxWindow* parent, const wxString& label, const wxPoint& position, const wxSize& size,
                            long style, const wxString& name) {
    // Made in two steps: while the base class's constructor runs, the text is no themed one yet.
    auto* text = new ThemedStaticText();
    text->Create(parent, wxID_ANY, label, position, size, style, name);
    return text;
}

wxStaticText* createStaticText(wxWindow* parent, const std::string& label, const wxPoint& position,
                               const wxSize& size, const StaticTextOptions& options) {
    const long style = options.style == -1 ? defaultStaticTextStyle() : options.style;
    const MorvexSettingsGUIElement* look = nullptr;
    if (options.useLabelLook) look = &getMorvexSettings().looks[kLookEditCaption];
    else if (options.useUnitsLook) look = &getMorvexSettings().looks[kLookEditUnits];
    auto* text = new ThemedStaticText();
    if (look != nullptr && options.fontStep == 0) {
        // The look's font is given before the window exists, so the toolkit takes it as it
        // makes the text: setting it afterwards first works out the text's default font and
        // costs a style pass, for every label of a page (most of the cost of building one).
        FontSpec working;
        mergeSpec(working, look->font);
        const wxFont& font = cachedFontOf(working).font;
        if (font.IsOk()) text->wxWindowBase::SetFont(font);
        // Its colour likewise: both reach the toolkit in the one style pass of creation.
        if (look->colourText.isSet()) text->wxWindowBase::SetForegroundColour(toWxColour(look->colourText));
    }
    text->Create(parent, wxID_ANY, toWxString(label), position, size, style, "staticText");
    if (options.textColour.isSet()) text->SetForegroundColour(toWxColour(options.textColour));
    if (options.fontStep != 0) {
        wxFont font = text->GetFont();
        ++statistics.windowGetFont;
        const int height = font.GetPixelSize().GetHeight();
        if (height > 0 && height + options.fontStep > 0) {
            font.SetPixelSize(wxSize(0, height + options.fontStep));
            text->SetFont(font);
            ++statistics.setFont;
        }
    }
    if (look != nullptr) {
        // The cached font first (a no-op when given at creation): the look's own font step
        // then finds it set and changes nothing.
        applyCachedFont(text, look->font);
        applyLook(*look, text, true);
    }
    return text;
}

bool fitWidgetToText(wxWindow* widget, const std::string& text) {
    if (widget == nullptr) return false;
    const wxString shown = toWxString(text);
    wxSize size = widget->GetTextExtent(shown);
    // GTK lays a label out in whole pixels rounded up from the text's extent: a label only as
    // wide as the extent loses the last pixel column of its text.
    if (auto* label = dynamic_cast<wxStaticText*>(widget); label != nullptr && label->GetLabel() == shown)
        size.IncTo(label->GetBestSize());
    widget->SetSize(size);
    return true;
}

wxString lookupRegisterTextWx(const std::string& prefix, const Regid& regid, const std::string& suffix,
                              bool translate, bool* found) {
    return toWxString(lookupRegisterText(prefix, regid, suffix, translate, found));
}

bool setLabelTextIfChanged(wxWindow* window, const std::string& text) {
    if (window == nullptr) return false;
    const wxString label = toWxString(text);
    if (window->GetLabel() == label) return false;
    window->SetLabel(label);
    return true;
}


FontStatistics& fontStatistics() { return statistics; }

std::string fontStatisticsText() {
    char text[200];
    std::snprintf(text, sizeof text,
                  "font: debugN=%d correctN=%d heightN=%d sizeWindowN=%d setFontN=%d windowGetFontN=%d "
                  "windowGetCharHeightN=%d",
                  statistics.debug, statistics.correct, statistics.height, statistics.sizeWindow,
                  statistics.setFont, statistics.windowGetFont, statistics.windowGetCharHeight);
    return text;
}

void installFontStatistics() {
    setTimeMarkStatistics([]() { return fontStatisticsText(); });
}

bool setFontHeight(wxFont& font, int height) {
    ++statistics.height;
    if (height == 0 || !font.IsOk()) return false;
    if (height < 0) ++getWidgetHelperStatics().anomalies;
    const int pixels = fontPixelHeight(height);
    if (measuredPixelHeight(font) == pixels) return false;
    font.SetPixelSize(wxSize(0, pixels));
    return true;
}

void applyFont(const MorvexSettingsGUIElement& element, wxWindow* window, bool fitHeight) {
    if (window == nullptr) return;
    const FontSpec defaults;
    const bool ownFace = !(element.font.name.empty() && element.font.desc.empty() && element.font.family == defaults.family);
    const bool scaled =
        element.fontRecord && element.fontRecord->spec == element.font && element.fontRecord->scaledHeight > 0;
    // A look without any font property changes nothing; asking a fresh control for its
    // font makes the toolkit work out the theme's style, a large part of creating a page.
    if (!ownFace && element.font.weight == defaults.weight && (element.font.height == -1 || element.font.height == 0) &&
        !scaled)
        return;
    wxFont font = window->GetFont();
    ++statistics.windowGetFont;
    bool changed = false;
    if (ownFace) {
        const wxFont own = fontFromSpec(element.font);
        // Told apart by their descriptions: the toolkit's comparison measures both fonts.
        if (own.IsOk() && own.GetNativeFontInfoDesc() != font.GetNativeFontInfoDesc()) {
            font = own;
            changed = true;
        }
    } else if (element.font.weight != defaults.weight) {
        font.SetWeight(element.font.weight == 1 ? wxFONTWEIGHT_BOLD
                       : element.font.weight == -1 ? wxFONTWEIGHT_LIGHT
                                                   : wxFONTWEIGHT_NORMAL);
        changed = true;
    }
    // The scaled height when the element's font record is current, else the described one.
    int height = element.font.height == -1 ? 0 : fontPixelHeight(element.font.height);
    if (scaled) {
        height = fontPixelHeight(element.fontRecord->scaledHeight);
    }
    if (fitHeight && height > 0) {
        const int client = window->GetClientSize().GetHeight();
        const int gap = element.font.gap == defaults.gap ? 0 : element.font.gap;
        if (gap != 0 && client >= gap && height > client) height = client - gap;
        else if (height > client && client > 0) height = client;
    }
    if (height > 0 && setFontHeight(font, height)) changed = true;
    if (changed) {
        ++statistics.setFont;
        window->SetFont(font);
    }
}

wxStaticBox* createStaticBox(wxWindow* parent, wxWindowID id, const std::string& label, const wxPoint& position,
                             const wxSize& size, long style, const std::string& name) {
    const CaptionFlags flags(label);
    const std::string title = flags.titled ? TranslateString(flags.caption) : std::string();
    auto* box = new wxStaticBox(parent, id, toWxString(title), position, size, style, toWxString(name));
    registerWidgetName(label, box, nullptr);
    return box;
}

void registerWidgetName(const std::string& caption, wxWindow* widget, wxWindow* labelWidget) {
    const std::string name = CaptionFlags(caption).caption;
    if (widget == nullptr || name.empty()) return;
    const WidgetHelperStatics& statics = getWidgetHelperStatics();
    WidgetLists* description = statics.currentDescriptionLists;
    WidgetLists* page = statics.currentPageLists;
    // The process-wide list outlives every window, so it alone needs telling when one goes;
    // a page's own lists die with the page and its windows.
    for (WidgetLists* lists : {description, page == description ? nullptr : page}) {
        if (lists == nullptr) continue;
        if (lists == &getGlobalWidgetLists()) registerGlobalWidgetName(name, widget, labelWidget);
        else lists->registerName(name, widget, labelWidget);
    }
}

bool textExtentOfItems(wxWindow* window, int gap, const std::vector<std::string>& texts, int& widest,
                       int& totalHeight) {
    widest = 0;
    totalHeight = 0;
    if (window == nullptr) return false;
    int tallest = 0;
    for (const auto& text : texts) {
        const wxSize extent = window->GetTextExtent(toWxString(text));
        widest = std::max(widest, extent.GetWidth());
        tallest = std::max(tallest, extent.GetHeight());
    }
    totalHeight = int(texts.size()) * (gap + tallest);
    return true;
}

void applyElementColours(const MorvexSettingsGUIElement& element, const WindowPair& windows) {
    setWindowColour(element.descColour, windows.first, false);
    setWindowColour(element.unitsColour, windows.second, false);
}

void applyElementLook(const MorvexSettingsGUIElement& element, wxWindow* control, const WindowPair& windows) {
    applyLook(element, control, true);
    applyElementColours(element, windows);
}

void applyLookToWidget(MorvexSettingsGUIElement& target, const MorvexSettingsGUIElement* lookElement,
                       wxWindow* control, const WindowPair& windows) {
    if (lookElement == nullptr) return;
    applyElementLook(*lookElement, control, windows);
    if (&target == lookElement) return;
    target = *lookElement;
    target.bitNums.clear();
}

void applyLookToWidgetOrDefault(MorvexSettingsGUIElement& target, const MorvexSettingsGUIElement* lookElement,
                                const MorvexSettingsGUIElement* fallback, wxWindow* control,
                                const WindowPair& windows) {
    applyLookToWidget(target, lookElement != nullptr ? lookElement : fallback, control, windows);
}

void applyDefaultLook(wxWindow* window, PageDescription* elements) {
    if (window == nullptr) return;
    applyLook(getMorvexSettings().looks[kLookPane], window, true);
    if (elements == nullptr) return;
    // The page's own "GUIfont=" look: set on the page before its controls exist, its font is
    // what they inherit unless their own look gives another.
    applyLook(elements->look, window, true);
    for (const auto& element : elements->elements) {
        if (element->kind == kKindBackground && !element->used) {
            applyLook(*element, window, true);
            return;
        }
    }
}

void keepTextReadableOnPicture(wxWindow* page, const PageDescription* elements, const wxBitmap& picture) {
    if (page == nullptr || !picture.IsOk()) return;
    const MorvexSettingsGUIElement& pane = getMorvexSettings().looks[kLookPane];
    if (pane.sourceLine != 0 || !pane.sourceFile.empty()) return;
    if (elements != nullptr) {
        if (elements->look.colourText.isSet()) return;
        for (const auto& element : elements->elements)
            if (element->kind == kKindBackground && element->colourText.isSet()) return;
    }
    const wxColour text = page->GetForegroundColour();
    if (!text.IsOk()) return;
    const wxImage image = picture.ConvertToImage();
    if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0) return;
    // A few thousand pixels spread over the picture tell its colour well enough.
    const size_t pixels = size_t(image.GetWidth()) * size_t(image.GetHeight());
    const size_t stride = std::max<size_t>(1, pixels / 4096);
    std::vector<uint8_t> samples;
    samples.reserve((pixels / stride + 1) * 3);
    const unsigned char* data = image.GetData();
    for (size_t i = 0; i < pixels; i += stride) samples.insert(samples.end(), data + i * 3, data + i * 3 + 3);
    const Colour behind = meanColour(samples.data(), samples.size() / 3);
    const Colour shown = Colour::rgb(text.Red(), text.Green(), text.Blue());
    const Colour readable = readableTextColour(shown, behind);
    if (readable != shown) page->SetForegroundColour(toWxColour(readable));
}

int setTransparentFlag(const MorvexSettingsGUIElement* look, wxStaticText* staticText, int value) {
    if (look != nullptr && look->colourBack.isSet() && look->colourBack.alpha != 0) value = 0;
    if (staticText != nullptr && value == 0 && look != nullptr && look->colourBack.isSet()) {
        staticText->SetBackgroundColour(toWxColour(look->colourBack));
    }
    return value;
}

void centreOnPosition(const wxSize& offset, wxPoint& position, wxSize& size) {
    if (offset.GetWidth() == 0 && offset.GetHeight() == 0) return;
    position.x -= offset.GetWidth() / 2;
    position.y -= offset.GetHeight() / 2;
    size.IncBy(offset);
}
