#include "widgets/WidgetLists.h"

#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "platform/Path.h"

#include <filesystem>

#include <strings.h>

namespace {

struct DumpTargets {
    WidgetListsLogFiles* current = nullptr;
    bool headerPending = false;
    bool enabled = false;
};
DumpTargets dumpTargets;

// The CSV dump uses the columns "CSVHeader=" names (every property when empty).
constexpr char kDumpSeparator = ';';

std::string includeDumpCsvHeader() {
    return MorvexSettingsGUIElement::csvHeaderWithSeparator(getMorvexSettings().csvHeader, kDumpSeparator);
}
std::string includeDumpCsvRow(const MorvexSettingsGUIElement& element) {
    return element.printCSV(getMorvexSettings().csvHeader, kDumpSeparator);
}
// "item=<kind> ..." behind "GUI" reads back as a description line.
std::string includeDumpDescription(const MorvexSettingsGUIElement& element) { return element.printLine(); }

}  // namespace

WidgetListsLogFiles::~WidgetListsLogFiles() {
    if (dumpTargets.current == this) makeCurrent(nullptr, false);
}

void WidgetListsLogFiles::open(const std::string& pageName) {
    csvDump.open("temp\\" + pageName + "_include.csv", false);
    textDump.open("temp\\" + pageName + "_include.txt", false);
}

void WidgetListsLogFiles::makeCurrent(WidgetListsLogFiles* lists, bool writeHeader) {
    dumpTargets.current = lists;
    dumpTargets.headerPending = lists != nullptr && writeHeader;
}

void WidgetListsLogFiles::enableIncludeDump() {
    dumpTargets.enabled = true;
    // Elements marked used while a page is built come here too.
    MorvexSettingsGUIElement::setIncludeDumpWriter(&WidgetListsLogFiles::writeIncludeDumpItem);
}

void WidgetListsLogFiles::disableIncludeDump() { dumpTargets.enabled = false; }

bool WidgetListsLogFiles::dumpFolderExists() {
    std::error_code error;
    return std::filesystem::is_directory(platform::resolvePath("temp"), error);
}

void WidgetListsLogFiles::writeIncludeDumpItem(const MorvexSettingsGUIElement& element) {
    WidgetListsLogFiles* target = dumpTargets.current;
    if (!dumpTargets.enabled || target == nullptr) return;
    if (target->csvDump.isOpen()) {
        if (dumpTargets.headerPending) {
            dumpTargets.headerPending = false;
            target->csvDump.writeLine(includeDumpCsvHeader(), true);
        }
        target->csvDump.writeLine(includeDumpCsvRow(element), true);
    }
    if (target->textDump.isOpen()) target->textDump.writeLine("GUI" + includeDumpDescription(element), true);
}

void WidgetListsLogFiles::dumpCreatedWidget(const MorvexSettingsGUIElement& element, int32_t kind,
                                            const ElementGeometry& settled) {
    WidgetListsLogFiles* target = dumpTargets.current;
    if (!dumpTargets.enabled || target == nullptr || (!target->csvDump.isOpen() && !target->textDump.isOpen())) return;
    MorvexSettingsGUIElement dumped(element);
    dumped.kind = kind;
    dumped.geometry = settled;
    writeIncludeDumpItem(dumped);
}

WidgetLists::~WidgetLists() = default;

void WidgetLists::registerName(const std::string& caption, wxWindow* widget, wxWindow* label) {
    if (widget == nullptr || caption.empty()) return;
    names[caption] = widget;
    if (label != nullptr) labels[caption] = label;
}

void WidgetLists::forgetWindow(const wxWindow* window) {
    if (window == nullptr) return;
    std::erase_if(toolTips, [window](const auto& entry) { return entry.first == window; });
    std::erase_if(names, [window](const auto& entry) { return entry.second == window; });
    std::erase_if(labels, [window](const auto& entry) { return entry.second == window; });
    std::erase(fitToLabelTexts, window);
}

wxWindow* WidgetLists::findByName(const std::string& caption) const {
    for (const auto& [name, widget] : names) {
        if (strcasecmp(name.c_str(), caption.c_str()) == 0) return widget;
    }
    return nullptr;
}

WidgetLists& getGlobalWidgetLists() {
    static WidgetLists lists;
    return lists;
}

WidgetHelperStatics& getWidgetHelperStatics() {
    static WidgetHelperStatics statics;
    return statics;
}
