#pragma once
// The page base without the toolkit: every page (built in code or from a description), the
// drive status bar and the process-wide list for widgets outside pages keep their created
// widgets here, by kind, plus name and label maps by caption, and write the page's include
// dumps (the page's elements as a CSV table and as description lines, so that a page built
// in code can be turned into a description). The lists only point at widgets; the toolkit
// parents own them.

#include "core/LogFile.h"
#include "settings/PageDescription.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class wxWindow;
class ReadWriteText;
class ReadWriteTextChars;
class ReadOnlyText;
class ReadWriteBinary;
class ReadOnlyBinaryText;
class ComboBoxWidget;
class InfoImageWidget;
class ReadOnlyGauge;
class CustomButton;
class ButtonWidget;
class SetScaleItem;
class StaticBoxWidget;
class AnAusAnzeigeList;
class ZolmarPort;
class MorvexSettingsGUIElement;

// The two include dumps of one page: "temp\<page>_include.csv" and ".txt". While a page is
// built its dumps are the current targets of the process; a missing "temp" folder leaves
// them closed. User-interface thread only.
class WidgetListsLogFiles {
public:
    WidgetListsLogFiles() = default;
    virtual ~WidgetListsLogFiles();

    void open(const std::string& pageName);
    // Makes these dumps (or none) the current targets; the CSV header is written before the
    // first row when `writeHeader` is set.
    static void makeCurrent(WidgetListsLogFiles* lists, bool writeHeader);
    static void enableIncludeDump();
    static void disableIncludeDump();
    // Whether the "temp" folder the dumps go to exists (the dumps are written only then).
    static bool dumpFolderExists();
    // One element into the current dumps (when the switch is on).
    static void writeIncludeDumpItem(const MorvexSettingsGUIElement& element);
    // A control made from `element` as it finally stands: a copy of the element with the
    // control's kind and settled geometry goes into the current dumps, so that a page built in
    // code reads back as a description. Nothing is copied while no dump is current.
    static void dumpCreatedWidget(const MorvexSettingsGUIElement& element, int32_t kind,
                                  const ElementGeometry& settled);

    LogFile csvDump;
    LogFile textDump;
};

class WidgetLists : public WidgetListsLogFiles {
public:
    WidgetLists() = default;
    ~WidgetLists() override;
    WidgetLists(const WidgetLists&) = delete;
    WidgetLists& operator=(const WidgetLists&) = delete;

    std::vector<ReadWriteText*> readWriteTexts;
    std::vector<ReadWriteTextChars*> readWriteTextChars;
    std::vector<ReadOnlyText*> readOnlyTexts;
    std::vector<ReadWriteBinary*> readWriteBinaries;
    std::vector<ReadOnlyBinaryText*> readOnlyBinaryTexts;
    std::vector<ComboBoxWidget*> comboBoxes;
    std::vector<InfoImageWidget*> infoImages;
    std::vector<ReadOnlyGauge*> gauges;
    std::vector<CustomButton*> customButtons;
    std::vector<ButtonWidget*> buttons;
    std::vector<ButtonWidget*> moreButtons;
    std::vector<wxWindow*> fitToLabelTexts;  // static texts resized to their label when scaled
    std::vector<SetScaleItem*> scaleItems;
    std::vector<ReadWriteText*> writeReadTexts;  // the read-back fields, also in readWriteTexts
    std::vector<StaticBoxWidget*> staticBoxes;
    std::vector<AnAusAnzeigeList*> ledLists;  // the LED groups, in creation order

    // (control, text) of every tool tip set; only the process-wide list fills it.
    std::vector<std::pair<wxWindow*, std::string>> toolTips;
    std::map<std::string, wxWindow*> names;   // caption -> widget
    std::map<std::string, wxWindow*> labels;  // caption -> the widget's label text

    // The description the page was built from (the settings store's), or none.
    PageDescription* description = nullptr;
    ZolmarPort* port = nullptr;

    // Registers a widget (and its label) under its caption in the maps.
    void registerName(const std::string& caption, wxWindow* widget, wxWindow* label);
    // A window is being destroyed: every map entry and tool tip that points at it goes.
    void forgetWindow(const wxWindow* window);
    // A caption's widget, letter case ignored; null when none.
    wxWindow* findByName(const std::string& caption) const;
};

// The list for widgets outside pages (and the tool tips of all), made on first use.
WidgetLists& getGlobalWidgetLists();

// The creation state of the widget toolkit: the lists of the page being built and the element
// being made. Set by the page constructors, cleared at the end of construction.
class PageCommonStuff;
struct WidgetHelperStatics {
    int32_t translateTotal = 0, translateHits = 0, translateMisses = 0;
    int32_t cursorDepth = 0;
    int32_t anomalies = 0;   // calls that should not happen; no other effect
    int32_t anomalies2 = 0;  // other unexpected conditions
    WidgetLists* currentPageLists = nullptr;
    WidgetLists* currentDescriptionLists = nullptr;
    MorvexSettingsGUIElement* currentElement = nullptr;
    PageCommonStuff* buildingPage = nullptr;
};
WidgetHelperStatics& getWidgetHelperStatics();
