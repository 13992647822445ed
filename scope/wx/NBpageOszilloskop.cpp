/*
 * Builds the oscilloscope's notebook page and connects its controls with the capture engine, the
 * step generator, the trace panel and the oscilloscope files. User choices travel from the lists
 * and fields through syncSelections into the selections the engine reads, and through syncView
 * into the view the trace panel draws. Captured data come back through dataReady, which arms a
 * short timer so that bursts of data end in one redraw. Sample blocks are shared under the data
 * lock, the drive scaling and file state under a second one. Work done off the user-interface
 * thread leaves results or requests behind, which the finish methods then apply to the windows.
 */
#include "scope/wx/NBpageOszilloskop.h"

#include "core/GlobalExpressionLists.h"
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/Stopwatch.h"
#include "core/TextFunctions.h"
#include "core/FileUtil.h"
#include "core/TranslateString.h"
#include "drive/MorvexSettingsRegList.h"
#include "drive/ReadingRelease.h"
#include "drive/ZolmarPort.h"
#include "scope/OscilloCsvExport.h"
#include "scope/SampleTiming.h"
#include "scope/ScopeValueText.h"
#include "scope/wx/CanvasOszilloskop.h"
#include "scope/wx/ReadoutText.h"
#include "scope/wx/ScopeTracePanel.h"
#include "settings/FileStringInfo.h"
#include "settings/MorvexSettings.h"
#include "widgets/ProvenRead.h"
#include "widgets/RegisterTexts.h"
#include "widgets/SaveFileName.h"
#include "widgets/WidgetRegisterIO.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/ComboBoxTools.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/PageBuilder.h"
#include "widgets/wx/PageInteraction.h"
#include "widgets/wx/Panels.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/DriveWorker.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WidgetListsOperations.h"
#include "widgets/wx/WxText.h"

#include <wx/bitmap.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>

namespace {

// One fixed choice of a drop-down: the text shown and the value that the selection stands for. The
// code compares and stores the value, so the order of a table can change without touching that
// logic.
struct ListEntry {
    const char* text;
    int32_t data;
};
constexpr ListEntry kBufferEntries[] = {{"250", 250}, {"500", 500}, {"1000", 1000}, {"2000", 2000}};
constexpr ListEntry kRunEntries[] = {{"Auto", kRunAuto}, {"Single", kRunSingle}, {"Normal", kRunNormal}, {"Roll", kRunRoll}};
// The values are microseconds per division, so "500ms" carries 500000. applyRunModeLimits compares
// against them in that unit.
constexpr ListEntry kTimeScaleEntries[] = {{"1ms", 1000},     {"2ms", 2000},       {"5ms", 5000},       {"10ms", 10000},
                                           {"20ms", 20000},   {"50ms", 50000},     {"100ms", 100000},   {"200ms", 200000},
                                           {"500ms", 500000}, {"1s", 1000000},     {"2s", 2000000},     {"5s", 5000000}};
// The values are shares in 1024ths: 25% is 256 and 75% is 768.
constexpr ListEntry kPretriggerEntries[] = {{"0%", 0}, {"25%", 256}, {"50%", 512}, {"75%", 768}};
// The values do not follow the order of the list, so an entry has to be identified by its value
// and not by its index.
constexpr ListEntry kEdgeEntries[] = {{"Rise > Lev", 0}, {"Fall < Lev", 1}, {"Rise or Fall", 7}, {"= Lev", 3},
                                      {"!= Lev", 4},     {"> Lev", 5},      {"< Lev", 6}};
constexpr ListEntry kStepEntries[] = {{"Current", 0x21}, {"Torque", 0x90}, {"Speed", 0x31}, {"Position", 0x6E}};

template <size_t N>
void fillFixedList(wxComboBox* box, const ListEntry (&entries)[N]) {
    bool shown = false;
    for (const ListEntry& entry : entries) comboBoxAppendValue(box, entry.text, entry.data, false, shown);
}

std::optional<int32_t> selectedData(wxComboBox* box) {
    // An empty result keeps "nothing selected" apart from a real value of 0, which "0%" and "Rise
    // > Lev" both have.
    if (box == nullptr || comboBoxGetSelection(box) < 0) return std::nullopt;
    return comboBoxGetSelectedValue(box);
}

// The state a check box of the page shows: its toolkit box, else its picture or drawn face.
bool isChecked(const ButtonWidget* box) {
    return box->checkBoxPart() != nullptr ? box->checkBoxPart()->GetValue() : box->isSelected();
}

void setChecked(ButtonWidget* box, bool on) { box->setValue(on ? 1 : 0, false); }

// A button designed too narrow for its text on one line shows it on two, in the largest font
// (down to 7 pixels) that fits the button; a text without a blank stays as it is.
void fitButtonText(wxButton* button) {
    // A margin of 4 pixels in width and 2 in height is kept free. The capture buttons of 40 x 22
    // pixels thus leave 36 x 20 for the text.
    const wxSize room = button->GetSize() - wxSize(4, 2);
    const wxString label = button->GetLabel();
    if (button->GetTextExtent(label).x <= room.x) return;
    size_t split = wxString::npos;
    // Finds the blank nearest to the middle, so that the two lines come out about equally long. In
    // "Start capture" the middle is index 6 and the blank at 5 is taken; of two blanks equally
    // near, the first one stays.
    for (size_t i = 0; i < label.length(); ++i)
        if (label[i] == ' ' && (split == wxString::npos || std::abs(int(i) - int(label.length()) / 2) <
                                                            std::abs(int(split) - int(label.length()) / 2)))
            split = i;
    if (split == wxString::npos) return;
    const wxString lines = label.substr(0, split) + "\n" + label.substr(split + 1);
    wxFont font = button->GetFont();
    // The search starts at the button's own font height or half the room, whichever is smaller:
    // with 20 pixels of room it begins at 10 at most. If no height down to 7 fits, the button
    // keeps its font and its one-line label.
    for (int height = std::min(font.GetPixelSize().y, room.y / 2); height >= 7; --height) {
        font.SetPixelSize(wxSize(0, height));
        int width = 0, high = 0;
        button->GetTextExtent(label.substr(0, split), &width, &high, nullptr, nullptr, &font);
        int second = 0;
        button->GetTextExtent(label.substr(split + 1), &second, &high, nullptr, nullptr, &font);
        // The wider of the two lines decides the width. In height the two lines may exceed the
        // room by 4 pixels, since a line's measured height includes space above and below the
        // letters.
        if (std::max(width, second) <= room.x && 2 * high <= room.y + 4) {
            button->SetFont(font);
            button->SetLabel(lines);
            return;
        }
    }
}

std::string textOf(const wxTextCtrl* field) { return field == nullptr ? std::string() : toStdString(field->GetValue()); }

OscilloColour toFileColour(const Colour& colour) { return {colour.red, colour.green, colour.blue}; }
Colour fromFileColour(const OscilloColour& colour) { return Colour::rgb(colour.red, colour.green, colour.blue); }

// The system's colours for grid and zero line, fixed once (the file defaults).
Colour systemColour(wxSystemColour which) {
    const wxColour c = wxSystemSettings::GetColour(which);
    return Colour::rgb(c.Red(), c.Green(), c.Blue());
}

// The folder and the name joined with "/" (the remembered "lastused" file).
std::string joinPath(const std::string& folder, const std::string& name) {
    // Without a folder the name stands alone, so no "/" is put in front that would make it an
    // absolute path.
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

NBpageOszilloskop::NBpageOszilloskop(wxWindow* parent, ZolmarPort& port, const RegisterMinMax& limits,
                                     MorvexSettings& settings, OscilloscopePageServices services)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      port_(port),
      settings_(settings),
      services_(std::move(services)),
      redrawTimer_(this),
      rollTimer_(this) {
    (void)limits;
    logGuiStart("Oscilloscope");
    if (settings.isOutputOptionWindowNames()) {
        // The table of sample timings is written to the log when the window-name output option is
        // on; it covers each time scale the page offers.
        std::vector<uint32_t> timeScales;
        for (const ListEntry& entry : kTimeScaleEntries) timeScales.push_back(uint32_t(entry.data));
        for (const std::string& line : sampleTimingTable(timeScales)) logPrintf("%s", line.c_str());
    }
    // The engine and the register answers hold on to the page's state and selections. They see
    // list changes after syncSelections ran, which is why the methods that call them run it first.
    engine_ = std::make_unique<CaptureEngine>(port_, state_, selections_, static_cast<CaptureView&>(*this));
    steps_ = std::make_unique<StepGenerator>(port_, static_cast<StepView&>(*this));
    answers_ = std::make_unique<ScopeRegisterAnswers>(state_, selections_, port_);

    // The building order is also the stacking order of the child windows: described items meant to
    // lie below, then the page's own controls, then the described items on top.
    buildDescribedItemsBelow();
    buildControls();
    buildDescribedItemsOnTop();
    // The defaults come first because the settings applied next build on finished controls: they
    // set the canvas, the zoom entries and the status line, and hide the box for inverted colours
    // when it has no use.
    setFileDefaults();
    applySettings(settings);

    // The lists are filled by now, so the selections can be read. The captured sources and the
    // channel columns are derived from those selections and have to follow them.
    syncSelections();
    state_.collectCapturedSources(selections_);
    state_.updateChannelColumns(selections_);
    applyRunModeLimits();
    updateUnitsButtons(nullptr);
    updateStopFields();
    // The header of the page as built: the defaults of text files that leave fields out.
    {
        OscilloPageFields fields = pageFields();
        fillFileHeader(fields, OscilloCaptureSnapshot{}, fileHeader_);
    }
    // Offline until the main window says otherwise.
    setCaptureButtonsEnabled(false);
    setStepButtonsEnabled(false);
    redraw();

    Bind(wxEVT_BUTTON, &NBpageOszilloskop::onButton, this);
    Bind(wxEVT_CHECKBOX, &NBpageOszilloskop::onCheckBox, this);
    Bind(wxEVT_COMBOBOX, &NBpageOszilloskop::onComboChanged, this);
    Bind(wxEVT_TEXT_ENTER, &NBpageOszilloskop::onTextEnter, this);
    // A commit from a field that is not a described item is passed on with Skip; without it the
    // page would swallow the event.
    Bind(EVT_EDIT_COMMITTED, [this](wxCommandEvent& event) {
        bool described = false;
        commitFieldEvent({&describedLists_}, describedSelection_, event, true, this, &described);
        if (!described) event.Skip();
    });
    Bind(wxEVT_CHILD_FOCUS, &NBpageOszilloskop::onChildFocus, this);
    // The wheel over a field steps the selected field; over a drop-down it is swallowed, so
    // that scrolling across the page never changes a channel's source by accident.
    for (wxWindowList::compatibility_iterator node = GetChildren().GetFirst(); node; node = node->GetNext()) {
        wxWindow* child = node->GetData();
        if (dynamic_cast<wxComboBox*>(child) != nullptr || dynamic_cast<wxTextCtrl*>(child) != nullptr)
            child->Bind(wxEVT_MOUSEWHEEL, &NBpageOszilloskop::onMouseWheel, this);
    }
    Bind(wxEVT_MOUSEWHEEL, &NBpageOszilloskop::onMouseWheel, this);
    // The picture's update, run a few milliseconds after notifyDataReady. It refreshes the roll
    // window if there is one, hands the block in use to the trace panel and redraws.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        // Cleared before the work starts, so data announced from here on arm the timer again and
        // are not lost.
        redrawPending_ = false;
        if (state_.rolling) {
            // The roll view follows the clock: what left it is dropped, the rest is resampled
            // into the free fixed block, which the picture then shows. While the capture runs
            // the canvas keeps the newest instant at the right edge of what it shows, so the
            // trace is seen scrolling wherever the picture's newest part lands in the bitmap.
            state_.updateRollWindow(secondsSinceStart());
            CanvasOszilloskop* canvas = trace_->canvas();
            const float pixelsPerInstant = trace_->view().xstep * trace_->view().horizontalFactor();
            // A stop time of 0 means the roll still runs. Once it has stopped, the view stays
            // where the user puts it. The check on the pixels also guards the division in the next
            // line.
            const bool following = state_.roll.stopTime == 0.0 && pixelsPerInstant > 0.0f;
            // The number of sample instants that fit the bitmap: at 2 pixels per instant, 8000
            // pixels hold 4000.
            const uint32_t inBitmap =
                pixelsPerInstant > 0.0f ? uint32_t(float(canvas->bitmap().GetWidth()) / pixelsPerInstant) : 0;
            // Resampling stands first in the condition, so it takes place even when the canvas
            // does not follow.
            if (state_.resampleRollView(true, inBitmap) && following) {
                double newest = 0.0;
                {
                    std::lock_guard<std::mutex> hold(state_.dataLock);
                    // The index of the newest instant within the block, computed under the lock
                    // because the capture may change the block and the roll times. With the right
                    // edge at 12.0 s, a block start at 10.0 s and an interval of 0.5 s it is 4,
                    // which at 2 pixels per instant is column 8.
                    newest = (state_.roll.rightEdge - state_.blockInUse->startTime) / state_.roll.sampleInterval;
                }
                canvas->followColumn(int(newest * pixelsPerInstant));
            }
        }
        {
            // The panel receives the mutex along with the block so that it can lock for itself
            // later. The mutex is not recursive, so setData must not take it here, and the hold
            // ends before the redraw.
            std::lock_guard<std::mutex> hold(state_.dataLock);
            trace_->setData(state_.blockInUse, &state_.dataLock, &state_.gapInstants);
        }
        redraw();
    }, redrawTimer_.GetId());
    // The roll ticker, started by startRollTicker. The engine ends it by lowering its own flag:
    // the next tick notices that and stops the timer.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (!engine_->rollTickerRunning()) {
            rollTimer_.Stop();
            return;
        }
        dataReady();
    }, rollTimer_.GetId());
    // Controls that drive the motor themselves stop this page's step generator first.
    setOscilloscopeService(this);
}

NBpageOszilloskop::~NBpageOszilloskop() {
    // The registration is withdrawn if it still names this page; a page registered since then
    // keeps its own.
    if (getOscilloscopeService() == this) setOscilloscopeService(nullptr);
    // Both timers stop first, as their handlers use the engine, the state and the trace panel that
    // go away below.
    redrawTimer_.Stop();
    rollTimer_.Stop();
    // The step generator first (its last write is 0), then the capture thread.
    steps_.reset();
    // The thread is joined before the engine is destroyed; a thread still running would work on
    // freed memory.
    engine_->stopCaptureThread();
    engine_.reset();
    // The helper statics are global. They are cleared where they point into this page, so that
    // widgets built later do not reach for lists that are gone.
    WidgetHelperStatics& statics = getWidgetHelperStatics();
    if (statics.currentPageLists == this) statics.currentPageLists = nullptr;
    if (statics.currentDescriptionLists == &describedLists_) statics.currentDescriptionLists = nullptr;
    // The widgets go while the lists they are in still exist; the described elements (which
    // belong to the settings and outlive the page) forget them.
    DestroyChildren();
    // Without this the settings would hold pointers to destroyed windows, and the next page built
    // from the same description would find them.
    for (const auto& element : describedItems().elements) {
        element->widget.value = nullptr;
        element->actionPanel.value = nullptr;
        element->commonStuff.value = nullptr;
        element->movablePart.value = nullptr;
    }
}

// ---------------------------------------------------------------- described items

wxStaticText* NBpageOszilloskop::labelOf(const wxWindow* control) const {
    // A linear search through the pairs that labelControl stored. A control without a description
    // gives null, which callers have to expect.
    for (const auto& [window, text] : labels_)
        if (window == control) return text;
    return nullptr;
}

PageDescription& NBpageOszilloskop::describedItems() { return settings_.page(kPageOscilloscope); }

void NBpageOszilloskop::buildDescribedItemsBelow() {
    PageDescription& items = describedItems();
    WidgetLists::port = &port_;
    description = &items;
    describedLists_.port = &port_;
    describedLists_.description = &items;
    WidgetListsLogFiles::enableIncludeDump();
    // Opens the dump files that buildDescribedItemsOnTop closes again. Both methods belong
    // together, with buildControls between them.
    open("Oscilloscope");
    WidgetListsLogFiles::makeCurrent(this, true);
    applyDefaultLook(this, &items);
    // The groups take their elements (into the dumps now open) before the described items
    // are built, so that a taken element is never built as a widget of its own.
    findPlacements();

    WidgetHelperStatics& statics = getWidgetHelperStatics();
    // The widget helpers read these globals while they build. They stay set through buildControls
    // and are cleared at the end of buildDescribedItemsOnTop.
    statics.currentPageLists = this;
    statics.currentDescriptionLists = &describedLists_;

    // The last argument chooses the layer: false here builds the items lying below the page's
    // controls, true in buildDescribedItemsOnTop builds those above them.
    createWidgetsOfDescription(this, &port_, describedLists_, items, false);

    // The first background element names the picture; without one the page's own.
    for (const auto& element : items.elements) {
        if (element->kind == kKindBackground && !element->used) {
            element->markUsed(true);
            break;
        }
    }
    // The page paints the picture itself, under every control.
    if (const wxBitmap* picture = pageBackgroundPicture(items.backgroundImage)) {
        // The helper is given the address of the page's own bitmap member, so its source lives as
        // long as the page does.
        backgroundPicture_ = *picture;
        backgroundHelper_.setSource(&backgroundPicture_);
    }
}

void NBpageOszilloskop::buildDescribedItemsOnTop() {
    PageDescription& items = describedItems();
    createBitListGroups(this, port_, items, describedLists_);
    createWidgetsOfDescription(this, &port_, describedLists_, items, true);
    WidgetHelperStatics& statics = getWidgetHelperStatics();
    statics.currentElement = nullptr;
    statics.currentPageLists = nullptr;
    statics.currentDescriptionLists = nullptr;
    WidgetListsLogFiles::makeCurrent(nullptr, false);
    csvDump.close();
    textDump.close();

    // Linking waits until both layers and the bit groups exist, because an element's parent may
    // have been built in a later pass than the element.
    linkElementsToParents(items, describedLists_);
    pictures_ = elementPictures(items);
    // Painting is bound once the list of pictures is complete, so no paint runs on a half-built
    // list.
    Bind(wxEVT_PAINT, &NBpageOszilloskop::onPaint, this);
}

void NBpageOszilloskop::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    paintPagePictures(dc, backgroundHelper_, pictures_, scaleX, scaleY);
}

// ---------------------------------------------------------------- building

void NBpageOszilloskop::findPlacements() {
    PageDescription& items = describedItems();
    const bool log = (settings_.outputOptions & 0x04) != 0;
    // Looks for a described element of this kind and name and returns it with its place. The
    // defaults serve when the configuration has none, in which case the element pointer can be
    // null. The optional last argument replaces the default for values the element leaves out.
    auto find = [&](int32_t kind, const char* name, const ElementPlacement& defaults, bool mark = true,
                    std::optional<int32_t> notGiven = std::nullopt) {
        PlacementQuery query;
        query.kind = kind;
        query.name = name;
        query.defaults = defaults;
        query.mark = mark;
        query.replaceDefault = notGiven;
        query.log = log;
        GroupPlacement placed;
        placed.element = findPlacement(items, query, placed.at);
        return placed;
    };
    // The status line and the time readouts leave their elements to other pages as well.
    constexpr bool kKeep = false;
    constexpr int32_t kToolkitDefault = -1;
    // Each default lists x, y, width, height and the distances to the next piece of the group. The
    // eighth option box thus stands at y = 452 + 7 * 20 = 592.
    Placements& p = placements_;
    p.options = find(kKindEditGroup1, "Checkbox Others", {608, 452, 15, 15, 0, 20});
    p.schemeColours = find(kKindEditGroup1, "Button Color Others", {663, 449, 15, 15, 0, 21}, kKeep);
    p.source = find(kKindEditGroup1, "Combo Channel", {262, 449, 98, 16, 0, 21});
    p.pos = find(kKindEditGroup1, "Pos Channel", {364, 451, 28, 14, 0, 21});
    p.udiv = find(kKindEditGroup1, "UDiv Channel", {397, 451, 46, 14, 0, 21});
    p.shown = find(kKindEditGroup1, "Checkbox Channel", {448, 452, 15, 15, 0, 21});
    p.colour = find(kKindEditGroup1, "Button Color Channel", {468, 449, 15, 18, 0, 21});
    p.capture = find(kKindEditGroup1, "Capture", {758, 442, 66, 18, 0, 24});
    p.trigger = find(kKindEditGroup1, "Trigger", {721, 548, 103, 18, 0, 23});
    p.stepType = find(kKindDropDown, "type Step", {694, 24, 123, wxDefaultCoord, 0, 0});
    // The step boxes take their default size from the channel boxes, so the placement of those
    // must be known before this line.
    const ElementPlacement& box = p.shown.at;
    p.step2x = find(kKindCheckBox, "Step2x", {737, 53, box.w, box.h, 0, 0});
    p.step3x = find(kKindCheckBox, "Step3x", {801, 53, box.w, box.h, 0, 0});
    p.steps = find(kKindEditGroup1, "Step", {738, 75, 78, 18, 0, 25});
    p.status = find(kKindEditOther, "Status", {546, 570, 105, 14, 0, 0}, kKeep);
    p.zoomReset = find(kKindButton, "Zoom Reset", {780, 422, 36, 22, 0, 0}, true, kToolkitDefault);
    p.zoomMode = find(kKindDropDown, "Zoom Mode", {660, 584, 40, 22, 0, 0}, true, kToolkitDefault);
    p.zoomX = find(kKindCheckBox, "ZoomModeX", {742, 500, 20, 20, 0, 0}, true, kToolkitDefault);
    p.zoomY = find(kKindCheckBox, "ZoomModeY", {764, 500, 20, 20, 0, 0}, true, kToolkitDefault);
    p.zoomXY = find(kKindCheckBox, "ZoomModeXY", {786, 500, 20, 20, 0, 0}, true, kToolkitDefault);
    p.time = find(kKindEditOther, "Time", {520, 451, 51, 15, 0, 0}, kKeep);
    // A default size of 0 by 0 hides the piece, so this readout appears when the configuration
    // describes it. The channels' delta readouts further down work the same way.
    p.deltaTime = find(kKindEditOther, "Delta Time", {520, 451, 0, 0, 0, 0}, kKeep);
    p.values = find(kKindEditGroup1, "Value Channel", {165, 451, 91, 15, 0, 21});
    p.deltas = find(kKindEditGroup1, "Delta Channel", {165, 451, 0, 0, 0, 21});
    // The first picture element of any name; 0, 0 stands for a place or size not given.
    p.canvas = find(kKindScope, "", {153, 14, 524, 422, 0, 0}, kKeep, 0);
}

void NBpageOszilloskop::applyGroupLook(const GroupPlacement& group, wxWindow* window) {
    if (group.element != nullptr) applyLook(*group.element, window, true);
}

ButtonWidget* NBpageOszilloskop::createCheckBox(const char* text, const wxPoint& position, const wxSize& size,
                                                const GroupPlacement& group, bool on) {
    // Works on a copy of the group's element, as the fields changed below differ from box to box
    // and the original belongs to the settings. Without an element an empty one serves.
    auto element = std::make_unique<MorvexSettingsGUIElement>(group.element != nullptr ? *group.element
                                                                                     : MorvexSettingsGUIElement());
    element->kind = kKindCheckBox;
    // The page places, labels and describes the box and sets its state; the element brings
    // what a click does (its "popup" question, the variable of its "expression") and its look.
    element->label.clear();
    element->descText.clear();
    element->tooltip.clear();
    element->empty = false;
    element->expand[0] = element->expand[1] = 0;
    element->geometry = ElementGeometry{position.x, position.y, size.x, size.y, ElementGeometry::kNotGiven,
                                        ElementGeometry::kNotGiven};
    // The fields above were set by hand, so the values derived from them are computed anew before
    // the widget reads the element.
    element->rebuildDerived();
    auto* box = new ButtonWidget(this, nullptr, *element, true);
    // The widget was built from a reference to this element. Moving the pointer into the list
    // leaves the object at its address, and the page keeps it for as long as the box may need it.
    checkBoxElements_.push_back(std::move(element));
    checkBoxes_.push_back(box);
    setChecked(box, on);
    applyGroupLook(group, box->getVisibleControl());
    // A box designed smaller than its box and text shows the box alone (its description
    // carries the text): GTK cannot lay a label out in less than its width.
    if (wxCheckBox* toolkitBox = box->checkBoxPart()) {
        const wxString label = toWxString(text);
        // A negative width means the toolkit chooses the size, and the text is then set without a
        // check. Otherwise box, text and 4 spare pixels must fit: at the default width of 15 a
        // text such as "Join" is left out.
        if (size.x < 0 || toolkitBox->GetBestSize().x + toolkitBox->GetTextExtent(label).x + 4 <= size.x)
            toolkitBox->SetLabel(label);
    }
    return box;
}

// Puts a description beside a control, from the texts stored under the key, and can replace the
// control's tool tip as well. The control must already have its final place and visibility, since
// the layout uses its rectangle and the description copies whether it is shown.
void NBpageOszilloskop::labelControl(wxWindow* control, const std::string& key, int32_t descWidth,
                                     const GroupPlacement& group, bool setToolTip) {
    LabelUnitLayout layout(key, descWidth, 0, 3, -1);
    const FieldLabels made = createFieldLabels(this, layout, control->GetRect(), RegisterTexts::named(key));
    if (made.description != nullptr) {
        applyGroupLook(group, made.description);
        made.description->Show(control->IsShown());
        // Remembered so that labelOf can find the description later, for example when
        // applySettings shows or hides the box for inverted colours together with its text.
        labels_.emplace_back(control, made.description);
    }
    if (!setToolTip) return;
    // Labelling replaces the control's tool tip by the key's (none without a translation).
    std::string toolTip;
    if (lookupTranslation("Tooltip " + key, toolTip) && !toolTip.empty()) control->SetToolTip(toWxString(toolTip));
    else control->UnsetToolTip();
}

void NBpageOszilloskop::buildControls() {
    const Placements& p = placements_;
    // The place of the i-th piece of a group: the first place plus i times the group's distances.
    auto at = [](const ElementPlacement& place, int i) { return wxPoint(place.x + i * place.dx, place.y + i * place.dy); };
    auto extent = [](const ElementPlacement& place) { return wxSize(place.w, place.h); };
    auto look = &NBpageOszilloskop::applyGroupLook;
    auto tip = [](wxWindow* window, const std::string& key) { window->SetToolTip(toWxString(TranslateString(key))); };
    // The translated text holds one number format that receives the channel counted from 1, as
    // users see it.
    auto rowTipText = [](const char* key, int c) { return wxString::Format(toWxString(TranslateString(key)), c + 1); };
    auto rowTip = [&](wxWindow* window, const char* key, int c) { window->SetToolTip(rowTipText(key, c)); };
    const MorvexSettingsGUIElement& fieldLook = settings_.looks[kLookEditOther];
    // The style that reports Enter is essential here: without it the fields would not send the
    // event that onTextEnter waits for.
    auto textField = [&](const char* value, const wxPoint& position, const wxSize& size) {
        auto* field = new wxTextCtrl(this, wxID_ANY, value, position, size, wxTE_PROCESS_ENTER | wxNO_BORDER,
                                     wxDefaultValidator, "text");
        applyLook(fieldLook, field, true);
        return field;
    };
    // A piece designed 0 by 0 is not shown.
    auto place = [](wxWindow* window, const wxPoint& position, const wxSize& size) {
        window->SetSize(wxRect(position, size));
        window->Show(size != wxSize(0, 0));
    };

    // The canvas, the readouts, the status line and the zoom controls are the trace panel's
    // pieces, made as the page's own children and placed below like the page's controls.
    trace_ = new ScopeTracePanel(this, extent(p.canvas.at), wxSize(kScopeBitmapWidth, kScopeBitmapHeight), this);
    // The trace panel knows values but not register definitions, so it asks the page whenever it
    // needs a channel's value as text.
    trace_->setValueText([this](int c, int32_t raw, bool withUnits, bool withSuffix) {
        return channelValueText(c, raw, withUnits, withSuffix);
    });
    // The panel reports here that its reference values no longer hold. Each row then drops its
    // own, so that the next change of position or division does not rescale against a stale one.
    trace_->setReferencesDropped([this] {
        for (ChannelRow& row : rows_) row.scaling.refValid = false;
    });

    // Options.
    struct Option {
        ButtonWidget** member;
        const char* text;
        bool on;
        const char* tipKey;
        const char* labelKey;
    };
    // Each row pairs a page member with its text, start state and two text keys. The loop below
    // stores the new box through the member's address.
    const Option options[] = {
        {&checkboxJoin_, "Join", true, "Tooltip Checkbox Join", "Osci Join"},
        {&checkboxOver_, "Over", false, "Tooltip Checkbox Over", "Osci Over"},
        {&checkboxZero_, "Zero", true, "Tooltip Checkbox Zero", "Osci Zero"},
        {&checkboxUnits_, "Units", true, "Tooltip Checkbox Units", "Osci Units"},
        {&checkboxTrig_, "Trig", true, "Tooltip Checkbox Trigger", "Osci Trig"},
        {&checkboxLabel_, "Label", true, "Tooltip Checkbox Labels", "Osci Label"},
        {&checkboxAbsDelta_, "AbsDelta", true, "Tooltip Checkbox AbsDelta", "Osci AbsDelta"},
        {&checkboxInvColours_, "InvColours", false, "Tooltip Checkbox InvertColours", "Osci InvColours"},
    };
    for (size_t i = 0; i < std::size(options); ++i) {
        const Option& option = options[i];
        ButtonWidget* box = createCheckBox(option.text, at(p.options.at, int(i)), extent(p.options.at), p.options,
                                           option.on);
        *option.member = box;
        // Kept a second time by index, besides the named member set above.
        optionBoxes_[i] = box;
        box->setToolTipText(TranslateString(option.tipKey));
        // The tool tip stays on the box: the description is the label key's.
        labelControl(box->getVisibleControl(), option.labelKey, 30, p.options, false);
    }

    // Scheme colour buttons.
    struct ColourButton {
        wxButton** member;
        const char* text;
        const char* tipKey;
        const char* labelKey;
    };
    const ColourButton colourButtons[] = {{&buttonColourBack_, "B", "Tooltip button Color Background", "Back"},
                                          {&buttonColourGrid_, "K", "Tooltip button Color Kreuz", "Grid"},
                                          {&buttonColourZero_, "Z", "Tooltip button Color Zero", "Zero"},
                                          {&buttonColourTrig_, "T", "Tooltip button Color Trigger", "Trig"}};
    for (size_t i = 0; i < std::size(colourButtons); ++i) {
        const ColourButton& button = colourButtons[i];
        auto* made = new wxButton(this, wxID_ANY, button.text, at(p.schemeColours.at, int(i)),
                                  extent(p.schemeColours.at), wxBU_EXACTFIT);
        *button.member = made;
        schemeColourButtons_[i] = made;
        look(p.schemeColours, made);
        labelControl(made, button.labelKey, 0, p.schemeColours, true);
        tip(made, button.tipKey);
    }

    // Channel rows.
    const ElementPlacement& colour = p.colour.at;
    // One and a half times the colour button's width less 2 pixels, and its height less 2: the
    // default 15 x 18 gives 20 x 16.
    const wxSize unitsSize(3 * colour.w / 2 - 2, colour.h - 2);
    for (int c = 0; c < 8; ++c) {
        ChannelRow& row = rows_[size_t(c)];
        const wxPoint sourceAt = at(p.source.at, c);
        row.source = createComboBox(this, wxID_ANY, "", sourceAt, extent(p.source.at));
        fillChannelSourceList(row.source);
        look(p.source, row.source);
        rowTip(row.source, "Tooltip Combo Channel%d", c);
        // Over the list's right end, 2 pixels inside it.
        row.units = new wxButton(this, wxID_ANY, "0",
                                 wxPoint(sourceAt.x + p.source.at.w - 2 - unitsSize.x, sourceAt.y), unitsSize,
                                 wxBU_EXACTFIT);
        // The button stays hidden until updateUnitsButtons finds a source with more than one unit.
        row.units->Hide();
        const int unitsChannel = c;
        // A right click steps to the next unit. A left click arrives as a button event and opens
        // the list of units instead.
        row.units->Bind(wxEVT_RIGHT_UP, [this, unitsChannel](wxMouseEvent&) { onUnitsRightUp(unitsChannel); });
        row.pos = textField("0", at(p.pos.at, c), extent(p.pos.at));
        look(p.pos, row.pos);
        rowTip(row.pos, "Tooltip Pos Channel%d", c);
        row.udiv = textField("100", at(p.udiv.at, c), extent(p.udiv.at));
        look(p.udiv, row.udiv);
        rowTip(row.udiv, "Tooltip UDiv Channel%d", c);
        row.shown = createCheckBox("", at(p.shown.at, c), extent(p.shown.at), p.shown, true);
        row.shown->setToolTipText(toStdString(rowTipText("Tooltip Checkbox Channel%d", c)));
        row.colourButton = new wxButton(this, wxID_ANY, "C", at(colour, c), extent(colour), wxBU_EXACTFIT);
        look(p.colour, row.colourButton);
        rowTip(row.colourButton, "Tooltip Button Color Channel%d", c);
        // Matches the text "100" the division field was created with, so the first rescaling
        // starts from the value on display.
        row.scaling.lastUDiv = 100;
    }

    // Capture and trigger lists: their tool tip first, then the label key's replaces it.
    auto list = [&](wxComboBox*& box, const GroupPlacement& group, int index, const char* tipKey, const char* labelKey) {
        // Creates one labelled drop-down of the capture or trigger group. The box is passed by
        // reference, so the page member is set before the caller fills the list.
        box = createComboBox(this, wxID_ANY, "", at(group.at, index), extent(group.at));
        look(group, box);
        tip(box, tipKey);
        labelControl(box, labelKey, 44, group, true);
    };
    list(comboTriggerBuf_, p.capture, 0, "Tooltip Combo Trigger Buf", "Osci Buf");
    fillFixedList(comboTriggerBuf_, kBufferEntries);
    list(comboTriggerRun_, p.capture, 1, "Tooltip Combo Trigger Run", "Osci Run");
    fillFixedList(comboTriggerRun_, kRunEntries);
    list(comboTimeScale_, p.capture, 2, "Tooltip Combo Time scale", "Osci Timescale");
    fillFixedList(comboTimeScale_, kTimeScaleEntries);
    list(comboTriggerPre_, p.capture, 3, "Tooltip Combo Trigger Pre", "Osci Pre trig");
    fillFixedList(comboTriggerPre_, kPretriggerEntries);
    list(comboTriggerOn_, p.trigger, 0, "Tooltip Combo Trigger On", "Osci On");
    fillTriggerSourceList(comboTriggerOn_, true);
    list(comboTriggerEdge_, p.trigger, 1, "Tooltip Combo Trigger Edge", "Osci Edge");
    fillFixedList(comboTriggerEdge_, kEdgeEntries);
    textTriggerLevel_ = textField("0", at(p.trigger.at, 2), extent(p.trigger.at));
    look(p.trigger, textTriggerLevel_);
    tip(textTriggerLevel_, "Tooltip Trigger Level");
    labelControl(textTriggerLevel_, "Osci Level", 44, p.trigger, true);
    // Construction values; the file defaults replace some of them.
    comboBoxSelectText(comboTriggerBuf_, "500");
    comboBoxSelectText(comboTriggerRun_, TranslateString("Auto"));
    comboBoxSelectText(comboTimeScale_, "500ms");
    comboBoxSelectText(comboTriggerPre_, "0%");
    comboBoxSelectText(comboTriggerEdge_, TranslateString("Rise > Lev"));

    // Step generator.
    comboStep_ = createComboBox(this, wxID_ANY, "", at(p.stepType.at, 0), extent(p.stepType.at));
    look(p.stepType, comboStep_);
    fillFixedList(comboStep_, kStepEntries);
    comboBoxSelectText(comboStep_, TranslateString("Speed"));
    tip(comboStep_, "Tooltip type Step");
    // The two boxes are labelled first; their own tool tip key wins.
    checkboxStep2x_ = createCheckBox("Step2x", at(p.step2x.at, 0), extent(p.step2x.at), p.step2x, true);
    labelControl(checkboxStep2x_->getVisibleControl(), "Osci 2 Step", 42, p.step2x, true);
    checkboxStep2x_->setToolTipText(TranslateString("Tooltip Checkbox Step2x"));
    checkboxStep3x_ = createCheckBox("Step3x", at(p.step3x.at, 0), extent(p.step3x.at), p.step3x, false);
    labelControl(checkboxStep3x_->getVisibleControl(), "Osci 3 Step", 42, p.step3x, true);
    checkboxStep3x_->setToolTipText(TranslateString("Tooltip Checkbox Step3x"));
    // Six fields in pairs of value and time. Their indexes are used elsewhere: 0 to 3 are the two
    // steps, 4 and 5 the stop pair that updateStopFields enables or disables.
    const char* stepLabels[6] = {"Osci Step 1", "Osci Time 1", "Osci Step 2", "Osci Time 2", "Osci Step 3", "Osci Time 3"};
    const char* stepTips[6] = {"Tooltip Step 1", "Tooltip Time 1", "Tooltip Step 2", "Tooltip Time 2", "Tooltip Stop", "Tooltip Time Stop"};
    const char* stepDefaults[6] = {"15000", "500", "-15000", "500", "0", "1000"};
    for (int i = 0; i < 6; ++i) {
        wxTextCtrl* field = textField(stepDefaults[i], at(p.steps.at, i), extent(p.steps.at));
        stepFields_[size_t(i)] = field;
        look(p.steps, field);
        tip(field, stepTips[i]);
        labelControl(field, stepLabels[i], 44, p.steps, true);
    }
    // Start and Stop share the row below the sixth field, each half its width.
    const wxPoint stepButtonsAt = at(p.steps.at, 6);
    const wxSize stepButtonSize(p.steps.at.w / 2, p.steps.at.h);
    buttonStepStart_ = new wxButton(this, wxID_ANY, toWxString(TranslateString("Start")), stepButtonsAt,
                                    stepButtonSize, wxBU_EXACTFIT);
    tip(buttonStepStart_, "Tooltip Button Step Start");
    buttonStepStop_ = new wxButton(this, wxID_ANY, toWxString(TranslateString("Stop")),
                                   stepButtonsAt + wxPoint(stepButtonSize.x, 0), stepButtonSize, wxBU_EXACTFIT);
    tip(buttonStepStop_, "Tooltip Button Step Stop");

    buttonUp_ = new wxButton(this, wxID_ANY, "UP", wxPoint(700, 300), wxSize(73, 22), wxBU_EXACTFIT);
    tip(buttonUp_, "Tooltip Button Up");
    buttonDown_ = new wxButton(this, wxID_ANY, "DOWN", wxPoint(700, 322), wxSize(73, 22), wxBU_EXACTFIT);
    tip(buttonDown_, "Tooltip Button Down");

    // Status line.
    ReadoutText* status = trace_->statusLine();
    place(status, at(p.status.at, 0), extent(p.status.at));
    look(p.status, status);
    labelControl(status, "Osci Status", 35, p.status, true);

    buttonCaptureStart_ = new wxButton(this, wxID_ANY, toWxString(TranslateString("Start capture")), wxPoint(572, 593),
                                       wxSize(40, 22), wxBU_EXACTFIT);
    tip(buttonCaptureStart_, "Tooltip Button Capture Start");
    buttonCaptureStop_ = new wxButton(this, wxID_ANY, toWxString(TranslateString("Stop capture")), wxPoint(612, 593),
                                      wxSize(40, 22), wxBU_EXACTFIT);
    tip(buttonCaptureStop_, "Tooltip Button Capture Stop");
    // Done at the end, when size and translated text are both settled. A translation long enough
    // to need it goes onto two lines.
    fitButtonText(buttonCaptureStart_);
    fitButtonText(buttonCaptureStop_);

    // Zoom.
    place(trace_->zoomOutButton(), wxPoint(496, 471), wxSize(36, 22));
    tip(trace_->zoomOutButton(), "Tooltip Button Zoom Out");
    place(trace_->zoomInButton(), wxPoint(536, 471), wxSize(36, 22));
    tip(trace_->zoomInButton(), "Tooltip Button Zoom In");
    place(trace_->zoomResetButton(), at(p.zoomReset.at, 0), extent(p.zoomReset.at));
    look(p.zoomReset, trace_->zoomResetButton());
    tip(trace_->zoomResetButton(), "Tooltip Button Zoom Reset");
    // The order X, Y, XY must match the order of the panel's mode boxes, since they are fetched by
    // the same index.
    const GroupPlacement* modes[3] = {&p.zoomX, &p.zoomY, &p.zoomXY};
    const char* modeTips[3] = {"Tooltip Checkbox ZoomModeX", "Tooltip Checkbox ZoomModeY", "Tooltip Checkbox ZoomModeXY"};
    for (int i = 0; i < 3; ++i) {
        wxCheckBox* box = trace_->zoomModeBox(i);
        place(box, at(modes[i]->at, 0), extent(modes[i]->at));
        look(*modes[i], box);
        tip(box, modeTips[i]);
    }

    buttonPen_ = new wxButton(this, wxID_ANY, "pen", wxPoint(700, 584), wxSize(25, 25), wxBU_EXACTFIT);
    tip(buttonPen_, "Tooltip Button Ossi Pen");

    // File buttons: pictures when the configuration has them, else their texts. Three
    // buttons 29 pixels apart from 511 would cover the capture Start button at 572, so the
    // row ends just before it.
    const wxSize fileButtonSize(27, 22);
    // Works out to 572 - 2 - 58 - 27 = 485. The three buttons then stand at 485, 514 and 543, and
    // the last one ends at 570.
    const int fileButtonsX = 572 - 2 - 2 * 29 - fileButtonSize.x;
    auto fileButton = [&](const char* image, const char* text, int index, const char* tipKey) {
        // The marker in front of the name asks for the picture as an optional one; if no picture
        // comes back, a button with plain text is made.
        const std::string optional = std::string(kOptionalMarker) + image;
        const wxBitmap* picture = getImageItemList() != nullptr ? pageBackgroundPicture(optional) : nullptr;
        const wxPoint position(fileButtonsX + 29 * index, 593);
        wxButton* button = nullptr;
        if (picture != nullptr) {
            button = new wxBitmapButton(this, wxID_ANY, *picture, position, fileButtonSize, 0, wxDefaultValidator, text);
        } else {
            button = new wxButton(this, wxID_ANY, text, position, fileButtonSize, wxBU_EXACTFIT);
        }
        tip(button, tipKey);
        return button;
    };
    buttonOpen_ = fileButton("Oszilloscope_open", "open", 0, "Tooltip Button Ossi Open");
    buttonSave_ = fileButton("Oszilloscope_save", "save", 1, "Tooltip Button Ossi Save");
    buttonCsv_ = fileButton("Oszilloscope_csv", "csv", 2, "Tooltip Button Ossi CSV");

    // Canvas.
    place(trace_->canvas(), at(p.canvas.at, 0), extent(p.canvas.at));

    // Readouts.
    const wxColour light(235, 235, 235);
    ReadoutText* time = trace_->timeReadout();
    place(time, at(p.time.at, 0), extent(p.time.at));
    // The readout's colours are set before the look is applied, so that a described element can
    // override them.
    time->setTextColour(light);
    time->setBackgroundColour(*wxBLACK);
    look(p.time, time);
    labelControl(time, "Osci Time", 25, p.time, true);
    ReadoutText* deltaTime = trace_->deltaTimeReadout();
    place(deltaTime, at(p.deltaTime.at, 0), extent(p.deltaTime.at));
    look(p.deltaTime, deltaTime);
    labelControl(deltaTime, "Osci Delta Time", 25, p.deltaTime, true);
    for (int c = 0; c < 8; ++c) {
        ReadoutText* value = trace_->valueReadout(c);
        const wxPoint valueAt = at(p.values.at, c);
        place(value, valueAt, extent(p.values.at));
        look(p.values, value);
        // The channel number stands 12 pixels to the left of its value readout and is hidden with
        // it.
        auto* number = newStaticText(this, wxString::Format("%d", c + 1), valueAt - wxPoint(12, 0), wxSize(10, 15),
                                     wxST_NO_AUTORESIZE);
        if (p.values.element != nullptr && p.values.element->descColour.isSet())
            number->SetForegroundColour(toWxColour(p.values.element->descColour));
        number->Show(value->IsShown());
        ReadoutText* delta = trace_->deltaReadout(c);
        place(delta, at(p.deltas.at, c), extent(p.deltas.at));
        look(p.deltas, delta);
    }

    // The trigger indicators beside the canvas, its siblings: the configuration's pictures
    // "trigger" (level), "trigger_vertical1" (above) and "trigger_vertical2" (below), else
    // small marks of their own. A configuration without them is usual: that is not logged.
    const wxColour markColour(255, 255, 0);
    const wxPoint markAt[3] = {{0, 0}, {50, 50}, {100, 100}};
    const char* markPictures[3] = {"trigger", "trigger_vertical1", "trigger_vertical2"};
    for (size_t i = 0; i < triggerIndicators_.size(); ++i) {
        const wxBitmap* picture = getImageItemList() != nullptr && checkPictureFile(markPictures[i], false)
                                      ? pageBackgroundPicture(markPictures[i])
                                      : nullptr;
        if (picture != nullptr) {
            // The picture keeps its natural size. The fallback below uses a flat mark for the
            // level and upright ones for the two vertical indicators.
            triggerIndicators_[i] = new wxStaticBitmap(this, wxID_ANY, *picture, markAt[i], picture->GetSize());
            continue;
        }
        auto* mark = new wxWindow(this, wxID_ANY, markAt[i], i == 0 ? wxSize(8, 5) : wxSize(5, 8));
        mark->SetBackgroundColour(markColour);
        triggerIndicators_[i] = mark;
    }
    trace_->setTriggerIndicators(triggerIndicators_[0], triggerIndicators_[1], triggerIndicators_[2]);

    // The page is as large as what it shows.
    wxSize needed(0, 0);
    // Hidden children do not count, so pieces designed 0 by 0 add nothing. A rectangle's right and
    // bottom are its last pixels, hence the 1 added to turn them into a size.
    for (wxWindowList::compatibility_iterator node = GetChildren().GetFirst(); node; node = node->GetNext()) {
        const wxWindow* child = node->GetData();
        if (!child->IsShown()) continue;
        const wxRect rect = child->GetRect();
        needed.x = std::max(needed.x, rect.GetRight() + 1);
        needed.y = std::max(needed.y, rect.GetBottom() + 1);
    }
    SetMinSize(needed + wxSize(4, 4));
}

void NBpageOszilloskop::fillChannelSourceList(wxComboBox* box) {
    bool firstShown = false;
    const ComboBoxRegisterSections sections = comboBoxFillRegisters(
        box, true, true, firstShown, &settings_.extraOsciDropDownList, port_.firmwareVersion(), false);
    // Section starts: "--Off--", the register entries, the shared list, the extra list, the end.
    for (size_t i = 0; i < 5; ++i) sourceSections_[i] = sections.counts[i];
    comboBoxSelectValue(box, 0, nullptr, nullptr, true, true, 0);
}

void NBpageOszilloskop::fillTriggerSourceList(wxComboBox* box, bool reset) {
    bool firstShown = false;
    for (int c = 0; c < 8; ++c) {
        // The eight channels take the indexes 0 to 7 and the registers begin at 8. Wherever a
        // trigger selection is tested against 8, it relies on this order.
        comboBoxAppendValue(box, stringPrintf("Chan %d", c + 1), c, false, firstShown);
    }
    comboBoxFillRegisters(box, false, false, firstShown, nullptr, port_.firmwareVersion(), false, true, true);
    if (reset) comboBoxSelectIndex(box, 0);
}

// Rebuilds the source lists for the current firmware and puts the selections back. Sources are
// restored by register, not by index, since the entries may have moved.
void NBpageOszilloskop::refillSourceLists() {
    for (ChannelRow& row : rows_) {
        const bool had = comboBoxGetSelection(row.source) >= 0;
        const Regid selected = comboBoxGetSelectedRegid(row.source);
        row.source->Clear();
        fillChannelSourceList(row.source);
        // A row that had nothing selected, or whose register is missing from the new list, falls
        // back to the entry with value 0, which means off.
        if (!had || comboBoxSelectRegid(row.source, selected, nullptr, true, false) < 0)
            comboBoxSelectValue(row.source, 0, nullptr, nullptr, true, true, 0);
    }
    // A channel selection is an index below 8 and can be put back as such. A register is
    // remembered by its id, because its index may differ in the refilled list.
    const int32_t index = comboBoxGetSelection(comboTriggerOn_);
    const Regid triggerRegister = index >= 8 ? comboBoxGetSelectedRegid(comboTriggerOn_) : Regid();
    comboTriggerOn_->Clear();
    fillTriggerSourceList(comboTriggerOn_, false);
    if (index >= 0 && index < 8) comboBoxSelectIndex(comboTriggerOn_, index);
    else if (index >= 8) comboBoxSelectRegid(comboTriggerOn_, triggerRegister, nullptr, true, false);
}

// Puts the page into the state that files take as their default. The texts are set with
// ChangeValue, which sends no change event, so nothing is rescaled or written to a drive on the
// way.
void NBpageOszilloskop::setFileDefaults() {
    for (int c = 0; c < 8; ++c) {
        ChannelRow& row = rows_[size_t(c)];
        row.udiv->ChangeValue(wxString::Format("%d", kOscilloDefaultUDiv[size_t(c)]));
        // Follows the field, so that a later edit is rescaled from the division on display.
        row.scaling.lastUDiv = kOscilloDefaultUDiv[size_t(c)];
        row.colour = fromFileColour(kOscilloDefaultChannelColours[size_t(c)]);
        setColourButtonLook(row.colourButton, row.colour);
        // If the list lacks the default source, for instance because the firmware has no such
        // register, the channel is switched off.
        if (!comboBoxSelectText(row.source, TranslateString(kOscilloDefaultSources[size_t(c)])))
            comboBoxSelectValue(row.source, 0, nullptr, nullptr, true, true, 0);
    }
    background_ = fromFileColour(kOscilloDefaultBackground);
    grid_ = systemColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    zeroLine_ = systemColour(wxSYS_COLOUR_BTNFACE);
    triggerColour_ = fromFileColour(kOscilloDefaultTriggerColour);
    setColourButtonLook(buttonColourBack_, background_);
    setColourButtonLook(buttonColourGrid_, grid_);
    setColourButtonLook(buttonColourZero_, zeroLine_);
    setColourButtonLook(buttonColourTrig_, triggerColour_);
    comboBoxSelectText(comboTriggerOn_, TranslateString(kOscilloDefaultTriggerOn));
    comboBoxSelectText(comboTriggerEdge_, TranslateString(kOscilloDefaultTriggerEdge));
    textTriggerLevel_->ChangeValue(kOscilloDefaultTriggerLevel);
    comboBoxSelectText(comboTriggerBuf_, kOscilloDefaultTriggerBuf);
    comboBoxSelectText(comboTriggerPre_, kOscilloDefaultTriggerPre);
    comboBoxSelectText(comboTriggerRun_, TranslateString(kOscilloDefaultTriggerRun));
}

void NBpageOszilloskop::applySettings(const MorvexSettings& settings) {
    engine_->settings.fromSettings(settings);
    // The settings are raw values from the configuration, so they are normalised before the engine
    // uses them.
    engine_->settings.normalise();
    engine_->colours.fromSettings(settings);
    wheel_.position = settings.osciWheelChannelPos;
    wheel_.unitsPerDivision = settings.osciWheelChannelUnitDiv;
    wheel_.interpolationLimit = settings.osciWheelChannelUnitDivInterp;
    csv_.separator = settings.osciCSVSep;
    csv_.decimal = settings.osciCSVDecimal;
    csv_.timestamp = settings.osciCSVTimestamp;
    invertAmount_ = settings.osciInvertColours;
    rollDrawGap_ = settings.osciRollDrawGap;
    trace_->canvas()->setMouseSettings(settings.osciMouseLeftDragToler, settings.osciMouseSpeedCtrl,
                                       settings.osciMouseSpeedShift, settings.osciMouseSpeedCtrlShift);
    // With an amount of 0 inverting would change nothing, so the box is hidden. Its description is
    // a separate window and has to follow it.
    checkboxInvColours_->showWidget(invertAmount_ != 0);
    if (wxStaticText* label = labelOf(checkboxInvColours_->getVisibleControl())) label->Show(invertAmount_ != 0);
    // addEntries appends. Without clearing, a second call with new settings would keep the old
    // zoom-out entries in front of the new ones.
    trace_->zoom().scale.entries.clear();
    trace_->zoom().scale.addEntries(settings.osciScaleXValues);
    // Makes the next update compute the factors even when the pixel step is still the same.
    trace_->zoom().scale.dirty = true;
    // The status line: light text on black unless the settings give a background.
    trace_->statusLine()->SetBackgroundColour(settings.osciStatusColourBackground.isSet()
                                                  ? toWxColour(settings.osciStatusColourBackground)
                                                  : wxColour(0, 0, 0));
    showStatus(TranslateString(" idle"), engine_->colours.idle);
}

// Colour buttons show a swatch bitmap: GTK themes ignore a button's own colours.
void NBpageOszilloskop::setColourButtonLook(wxButton* button, const Colour& colour) {
    if (button == nullptr) return;
    wxBitmap swatch(12, 12);
    {
        wxMemoryDC dc(swatch);
        dc.SetBackground(wxBrush(wxColour(colour.red, colour.green, colour.blue)));
        dc.Clear();
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(0, 0, 12, 12);
    }
    button->SetBitmap(swatch);
    button->SetBackgroundColour(wxColour(colour.red, colour.green, colour.blue));
    const int sum = colour.red + colour.green + colour.blue;
    // The text colour follows the sum of the three parts. Yellow, 255 + 255 + 0 = 510, gets black
    // text, while pure blue with 255 gets white.
    button->SetForegroundColour(sum > 270 ? *wxBLACK : *wxWHITE);
}

// ---------------------------------------------------------------- selections and view

void NBpageOszilloskop::syncSelections() {
    for (int c = 0; c < 8; ++c) {
        wxComboBox* box = rows_[size_t(c)].source;
        // No selection at all is kept apart from the off entry, which is a register id of 0.
        if (comboBoxGetSelection(box) < 0) selections_.channelSource[size_t(c)] = std::nullopt;
        else selections_.channelSource[size_t(c)] = comboBoxGetSelectedRegid(box);
    }
    const int32_t trigger = comboBoxGetSelection(comboTriggerOn_);
    if (trigger < 0) selections_.triggerEntry = std::nullopt;
    else selections_.triggerEntry = trigger;
    // An index below 8 names a channel, and the register is then left empty, so no register from
    // an earlier choice lingers.
    selections_.triggerRegister = trigger >= 8 ? comboBoxGetSelectedRegid(comboTriggerOn_) : Regid();
    selections_.edge = selectedData(comboTriggerEdge_);
    selections_.runMode = selectedData(comboTriggerRun_);
    if (auto micros = selectedData(comboTimeScale_)) selections_.microsPerDivision = uint32_t(*micros);
    else selections_.microsPerDivision = std::nullopt;
    selections_.pretrigger = selectedData(comboTriggerPre_);
    if (auto buffer = selectedData(comboTriggerBuf_)) selections_.buffer = uint32_t(*buffer);
    else selections_.buffer = std::nullopt;
    selections_.triggerLevel = textOf(textTriggerLevel_);
    // The canvas sizes are filled in once the trace panel exists; without it the earlier sizes
    // stay.
    if (trace_ != nullptr && trace_->canvas() != nullptr) {
        selections_.canvasVirtualWidth = kScopeBitmapWidth;
        selections_.canvasClientWidth = trace_->canvas()->GetClientSize().x;
    }
}

// Finds the definition of a row's register in the very list the entry was taken from, as the same
// register can be defined differently in each. Null means no selection, the off entry, or a
// register that the list does not define for this firmware.
const MorvexSettingsReg* NBpageOszilloskop::sourceDefinition(int c) const {
    wxComboBox* box = rows_[size_t(c)].source;
    const int32_t entry = comboBoxGetSelection(box);
    if (entry < 0) return nullptr;
    const Regid regid = comboBoxGetSelectedRegid(box);
    if (regid.code32() == 0) return nullptr;
    MorvexSettingsRegList* list = nullptr;
    // The sections are tried from the end. With starts at 0, 1, 80 and 90 and the end at 95, entry
    // 92 belongs to the extra list, 85 to the shared one and 10 to the register entries. A section
    // whose start equals its end is empty and passed over.
    if (sourceSections_[3] >= 0 && sourceSections_[4] > sourceSections_[3] && entry >= sourceSections_[3])
        list = &settings_.extraOsciDropDownList;
    else if (sourceSections_[2] >= 0 && sourceSections_[3] > sourceSections_[2] && entry >= sourceSections_[2])
        list = &settings_.sharedDropDownList;
    else
        list = RegistersInfo::definitionList();
    return list == nullptr ? nullptr : list->findDefinition(regid, port_.firmwareVersion());
}

std::string NBpageOszilloskop::channelValueText(int c, int32_t raw, bool withUnits, bool withSuffix) const {
    // A channel outside the eight has no source to take units from, so the bare number is
    // returned.
    if (c < 0 || c >= 8) return stringPrintf("%d", raw);
    const Regid regid = comboBoxGetSelectedRegid(rows_[size_t(c)].source);
    return valueText(regid, raw, withUnits, withSuffix, channelValueInputs(c, regid));
}

ScopeValueInputs NBpageOszilloskop::channelValueInputs(int c, const Regid& regid) const {
    // The leading "::" picks the free function. Without it the name would mean this method, which
    // takes other arguments.
    return ::channelValueInputs(sourceDefinition(c), regid, rows_[size_t(c)].unitsIndex, getUnitsSystemIndex(), &port_,
                                scaling_);
}

// Copies the whole page into the trace panel's view and trigger records. It starts with the
// selections, since the registers, the time scale and the trigger below come from them. Each
// redraw goes through here, so a changed control needs no update of its own.
void NBpageOszilloskop::syncView() {
    syncSelections();
    ScopeView& view = trace_->view();
    for (int c = 0; c < 8; ++c) {
        const ChannelRow& row = rows_[size_t(c)];
        ScopeChannelView& channel = view.channels[size_t(c)];
        const Regid regid = selections_.sourceOf(c);
        channel.hasSource = regid.code32() != 0;
        channel.shown = isChecked(row.shown);
        channel.column = state_.channelColumn[size_t(c)];
        // A position or division that cannot be read as a number counts as 0 for drawing; the
        // field keeps its text.
        channel.pos = parseFieldNumber(textOf(row.pos)).value_or(0);
        channel.udiv = parseFieldNumber(textOf(row.udiv)).value_or(0);
        channel.colour = row.colour;
        channel.isUnsigned = channel.hasSource && port_.isUnsigned(regid);
        channel.sourceRegister = regid.code32();
        channel.sourceText = channel.hasSource ? toStdString(row.source->GetValue()) : std::string();
        channel.unitsText = channel.hasSource ? channelUnitsText(channelUnits(sourceDefinition(c), regid, row.unitsIndex,
                                                                              getUnitsSystemIndex(), &port_),
                                                                 true)
                                              : std::string();
    }
    // Each value readout is written in its channel's colour on the picture's background, so
    // that it reads as the trace it measures.
    for (int c = 0; c < 8; ++c) {
        ReadoutText* readout = trace_->valueReadout(c);
        readout->setTextColour(toWxColour(rows_[size_t(c)].colour));
        readout->setBackgroundColour(toWxColour(background_));
    }
    view.background = background_;
    view.grid = grid_;
    view.zeroLine = zeroLine_;
    view.trigger = triggerColour_;
    view.join = isChecked(checkboxJoin_);
    view.over = isChecked(checkboxOver_);
    view.zero = isChecked(checkboxZero_);
    view.label = isChecked(checkboxLabel_);
    view.trig = isChecked(checkboxTrig_);
    view.inverted = isChecked(checkboxInvColours_);
    view.invertAmount = invertAmount_;
    view.rollDrawGap = rollDrawGap_;
    view.lineMode = lineMode_;
    view.pointMode = pointMode_;
    view.xstep = state_.timing.xstep;
    view.fileName = shownFileName_;
    // A firmware of 0 means that no data have set one yet, and no text is shown.
    view.firmwareText = firmwareOfData_ != 0 ? formatFirmwareText(firmwareOfData_) : std::string();

    TriggerSettings& trigger = trace_->trigger();
    trigger.timeScaleData = int(selections_.microsPerDivision.value_or(0));
    // A missing selection becomes -1, because 0 is a real choice: "0%" here and the first channel
    // for the trigger.
    trigger.pretriggerData = selections_.pretrigger.value_or(-1);
    trigger.bufferData = int(selections_.buffer.value_or(0));
    trigger.triggerIndex = selections_.triggerEntry.value_or(-1);
    trigger.triggerRegister = selections_.triggerRegister.code32();
    trigger.levelText = selections_.triggerLevel;
    trace_->setTimeScale(selections_.microsPerDivision.has_value(), double(selections_.microsPerDivision.value_or(0)));
    trace_->setReadoutOptions(isChecked(checkboxUnits_), isChecked(checkboxAbsDelta_));
}

void NBpageOszilloskop::redraw() {
    syncView();
    // The indicators are placed after the drawing, from the same synchronised view.
    trace_->redraw();
    trace_->placeTriggerIndicators();
}

void NBpageOszilloskop::placeTriggerIndicators() {
    syncView();
    trace_->placeTriggerIndicators();
}

// Keeps the lists to combinations a run mode can use. It changes selections in the lists
// themselves, so it must run before syncSelections, or the engine would work with the values from
// before.
void NBpageOszilloskop::applyRunModeLimits() {
    const std::optional<int32_t> run = selectedData(comboTriggerRun_);
    if (run && *run == kRunRoll) {
        const int32_t entry = comboBoxFindValue(comboTimeScale_, 200000);
        const std::optional<int32_t> scale = selectedData(comboTimeScale_);
        // Rolling needs at least 200 ms per division: a choice of "50ms" is moved up to "200ms",
        // while "1s" stays.
        if (entry >= 0 && scale && uint32_t(*scale) < 200000U) comboBoxSelectIndex(comboTimeScale_, entry);
    }
    const std::optional<int32_t> pre = selectedData(comboTriggerPre_);
    // The auto and roll modes run without a pretrigger share, so a choice such as "25%" goes back
    // to "0%".
    if (pre && *pre != 0 && run && (*run == kRunAuto || *run == kRunRoll)) comboBoxSelectText(comboTriggerPre_, "0%");
}

// ---------------------------------------------------------------- units

void NBpageOszilloskop::updateUnitsButtons(wxComboBox* changed) {
    for (int c = 0; c < 8; ++c) {
        ChannelRow& row = rows_[size_t(c)];
        const MorvexSettingsReg* definition = sourceDefinition(c);
        const Regid regid = comboBoxGetSelectedRegid(row.source);
        int count = 0;
        if (definition != nullptr) {
            const int32_t half = regid.id() & (0x1000 | 0x2000);
            const std::vector<std::string>& names = definition->units.nameList(half);
            // A name list with one empty name means that the register has no units to choose from,
            // so it counts as none.
            count = names.size() == 1 && names[0].empty() ? 0 : int(names.size());
        }
        const bool several = count > 1;
        if (changed == row.source) {
            row.unitsIndex = 0;
            // The remembered division belonged to the old source and must not come back for the
            // new one.
            row.savedUDiv.clear();
        }
        if (row.unitsIndex > count) row.unitsIndex = 0;
        if (several) {
            row.units->SetLabel(toWxString(channelUnitsText(
                channelUnits(definition, regid, row.unitsIndex, getUnitsSystemIndex(), &port_), true)));
            row.units->SetToolTip(toWxString(TranslateString(definition->units.unitName(regid, row.unitsIndex))));
            row.units->Show();
        } else {
            row.units->Hide();
        }
        row.unitsCount = count;
        // Index 0 is the one valid choice when there is nothing to choose from.
        if (!several) row.unitsIndex = 0;
    }
}

void NBpageOszilloskop::applyChannelUnits(int c) {
    if (c < 0 || c >= 8) return;
    ChannelRow& row = rows_[size_t(c)];
    const MorvexSettingsReg* definition = sourceDefinition(c);
    const Regid regid = comboBoxGetSelectedRegid(row.source);
    const std::optional<MorvexSettingsUnits> units =
        channelUnits(definition, regid, row.unitsIndex, getUnitsSystemIndex(), &port_);
    row.units->SetToolTip(toWxString(channelUnitsText(units, true)));
    row.units->SetLabel(definition != nullptr ? toWxString(TranslateString(definition->units.unitName(regid, row.unitsIndex)))
                                              : wxString::Format("%d", row.unitsIndex + 1));
    // A unit may bring its own division. The user's text is saved the first time and comes back
    // with the first unit that has none. A field with "250" shows 100 and then 50 for two such
    // units, and 250 again afterwards, as the saved text is not overwritten in between.
    if (units && units->oscidiv != 0) {
        if (row.savedUDiv.empty()) row.savedUDiv = textOf(row.udiv);
        row.udiv->ChangeValue(wxString::Format("%d", int(units->oscidiv)));
    } else if (!row.savedUDiv.empty()) {
        row.udiv->ChangeValue(toWxString(row.savedUDiv));
        row.savedUDiv.clear();
    }
}

void NBpageOszilloskop::onUnitsRightUp(int c) {
    ChannelRow& row = rows_[size_t(c)];
    if (row.unitsCount <= 0) return;
    // Steps round in a circle: with three units the index goes 0, 1, 2 and back to 0.
    row.unitsIndex = (row.unitsIndex + 1 >= row.unitsCount) ? 0 : row.unitsIndex + 1;
    applyChannelUnits(c);
    redraw();
}

void NBpageOszilloskop::openUnitsPopup(int c) {
    ChannelRow& row = rows_[size_t(c)];
    const MorvexSettingsReg* definition = sourceDefinition(c);
    if (definition == nullptr) return;
    const Regid regid = comboBoxGetSelectedRegid(row.source);
    wxPoint where = row.units->GetPosition();
    where.x -= 50;
    // One popup serves all eight rows. It is created at first use, then moved and refilled, and
    // hidden after a choice or when the focus goes elsewhere.
    if (comboUnitsPopup_ == nullptr) {
        comboUnitsPopup_ = createComboBox(this, wxID_ANY, "", where, wxSize(100, -1));
        comboUnitsPopup_->SetName("comboBox");
    }
    // Tells onComboChanged which row a choice belongs to. It is set before the list is shown and
    // goes back to -1 when the list closes.
    unitsPopupChannel_ = c;
    comboUnitsPopup_->Move(where);
    comboUnitsPopup_->Clear();
    bool shown = false;
    // The entries are added in the order of the units, so the index chosen in the popup is
    // directly the row's units index.
    for (int i = 0; i < row.unitsCount; ++i)
        comboBoxAppendValue(comboUnitsPopup_, definition->units.unitName(regid, i), i, false, shown);
    comboBoxSelectIndex(comboUnitsPopup_, row.unitsIndex);
    comboUnitsPopup_->Show();
    comboUnitsPopup_->Raise();
    comboUnitsPopup_->SetFocus();
    // Opens the list at once, without a synthetic click.
    comboUnitsPopup_->Popup();
}

// ---------------------------------------------------------------- enabling

void NBpageOszilloskop::updateFileButtons() {
    // File operations need both the capture and the step generator at rest. Each side reports its
    // own flag, and this method combines them.
    const bool enable = captureIdle_ && stepIdle_;
    for (wxButton* button : {buttonOpen_, buttonSave_, buttonCsv_}) button->Enable(enable);
}

// The stop value and stop time belong to the three-step sequence, so these two fields follow its
// box.
void NBpageOszilloskop::updateStopFields() {
    const bool on = isChecked(checkboxStep3x_);
    stepFields_[4]->Enable(on);
    stepFields_[5]->Enable(on);
}

void NBpageOszilloskop::setCaptureButtonsEnabled(bool enable) {
    buttonCaptureStart_->Enable(enable);
    buttonCaptureStop_->Enable(enable);
    exportScriptVariables();
}

void NBpageOszilloskop::setCaptureControlsEnabled(bool enable, bool idle) {
    // The lists may be usable while the capture is not idle, so the file buttons depend on both
    // arguments and not on the enabled state alone.
    captureIdle_ = enable && idle;
    for (ChannelRow& row : rows_) row.source->Enable(enable);
    for (wxComboBox* box : {comboTriggerOn_, comboTriggerEdge_, comboTriggerRun_, comboTimeScale_, comboTriggerBuf_, comboTriggerPre_})
        box->Enable(enable);
    updateFileButtons();
    exportScriptVariables();
}

void NBpageOszilloskop::setStepControlsEnabled(bool enable) {
    stepIdle_ = enable;
    comboStep_->Enable(enable);
    checkboxStep2x_->Enable(enable);
    checkboxStep3x_->Enable(enable);
    for (int i = 0; i < 4; ++i) stepFields_[size_t(i)]->Enable(enable);
    // When the generator ends, the stop fields do not simply come back: their box decides. While
    // it runs they are disabled like the rest.
    if (enable) updateStopFields();
    else {
        stepFields_[4]->Enable(false);
        stepFields_[5]->Enable(false);
    }
    updateFileButtons();
}

void NBpageOszilloskop::setStepButtonsEnabled(bool enable) {
    buttonStepStart_->Enable(enable);
    buttonStepStop_->Enable(enable);
    exportScriptVariables();
}

// Publishes the page's running state and markers as numbers, 1 or 0, for expressions and scripts.
// The values are copies, so whoever changes a state calls this again; the engine and the step
// generator are checked for null and then count as not running.
void NBpageOszilloskop::exportScriptVariables() {
    ExpressionItemList& variables = getGlobalExpressionItemList();
    const bool capturing = engine_ != nullptr && engine_->isCapturing();
    const ScopeMarkers& markers = trace_->markers();
    variables.setNumber("oscilloCapturing", capturing ? 1 : 0);
    variables.setNumber("oscilloStepping", steps_ != nullptr && steps_->running() ? 1 : 0);
    variables.setNumber("oscilloMarkerLeft", markers.channelDeltaRefsState != 0 ? 1 : 0);
    variables.setNumber("oscilloMarkerRight", markers.channelDeltasHoldCount >= 1 ? 1 : 0);
}

// ---------------------------------------------------------------- capture

bool NBpageOszilloskop::isCapturing() { return engine_->isCapturing(); }

void NBpageOszilloskop::startCapture() {
    // The lists may have been changed by code without an event, for example by a loaded file.
    // Reading them here makes the capture start with what the page shows.
    syncSelections();
    engine_->startCapture();
}

void NBpageOszilloskop::stopCapture() { engine_->stopCapture(); }

void NBpageOszilloskop::stopCaptureThread() {
    if (engine_) engine_->stopCaptureThread();
}

// Leaves the roll view and has the recorded block drawn instead. It returns false when no roll
// view was on. The rows' references go, as they were taken from the rolling picture.
bool NBpageOszilloskop::stopRoll() {
    if (!state_.leaveRoll()) return false;
    notifyDataReady();
    for (ChannelRow& row : rows_) row.scaling.refValid = false;
    return true;
}

void NBpageOszilloskop::notifyDataReady() {
    // Roll ticks and capture passes that come while a redraw is pending join it.
    if (redrawPending_) return;
    redrawPending_ = true;
    // Starts a one-shot of 5 ms. Passes that arrive within that time find the flag set and return,
    // so ten of them still cost one redraw.
    redrawTimer_.StartOnce(5);
}

// Called for each piece of captured data. It turns a page that shows a file back into a live one
// before it asks for the redraw.
void NBpageOszilloskop::dataReady() {
    // What a capture brings belongs to the connected drive's firmware (a file saves it).
    firmwareOfData_ = uint32_t(port_.firmwareVersion());
    // Live data are shown as live: the name of a file shown before goes, and with it the
    // readouts that showed that file's values.
    if (!shownFileName_.empty()) {
        shownFileName_.clear();
        // The file name is part of the published state, so clearing it is published as well.
        publishFileState();
        trace_->clearReadouts();
    }
    notifyDataReady();
}

void NBpageOszilloskop::captureStarted(bool rolling) {
    // A roll view leaves the canvas wherever its newest instant stood; every other capture
    // draws from the picture's start.
    if (!rolling) trace_->canvas()->scrollHome();
}

void NBpageOszilloskop::showStatus(const std::string& text, int32_t colour) {
    // A tool tip left by showEndedStatus repeats an old text in full, so it goes as soon as
    // another status is shown.
    if (statusHasToolTip_) {
        trace_->statusLine()->UnsetToolTip();
        statusHasToolTip_ = false;
    }
    trace_->showStatus(colour, text);
}

void NBpageOszilloskop::showEndedStatus(const std::string& text, int32_t colour) {
    showStatus(text, colour);
    // The line is narrow: the whole text (an error's message) stays at hand under the pointer.
    trace_->statusLine()->SetToolTip(toWxString(text));
    // Set after showStatus, which clears this flag along with the previous tool tip.
    statusHasToolTip_ = true;
}

bool NBpageOszilloskop::startRollTicker(int32_t periodMs) {
    // The timer gets a period of at least 1 ms, even for a request of 0 or less.
    rollTimer_.Start(std::max(1, int(periodMs)));
    return true;
}

void NBpageOszilloskop::captureEnded() {
    // The held values belong to the capture that just ended, so the next rescaling has to start
    // afresh.
    for (ChannelRow& row : rows_) row.scaling.refValid = false;
}

void NBpageOszilloskop::stopStepGenerator() {
    if (steps_ && steps_->running()) steps_->stop();
}

void NBpageOszilloskop::enableStepGenerator(bool allow) {
    // Nothing happens when the permission is unchanged, so repeated calls neither disturb a
    // running sequence nor touch the buttons.
    if (!steps_ || steps_->allowed() == allow) return;
    steps_->enable(allow);
    // Permission alone is not enough for the buttons; a real drive must be connected too.
    setStepButtonsEnabled(allow && portOpen());
}

// Brings the page to rest when the drive is gone. The step generator stops first, then the capture
// thread is joined, and after that the controls change.
void NBpageOszilloskop::stopAll() {
    stopStepGenerator();
    engine_->stopCaptureThread();
    setCaptureButtonsEnabled(false);
    exportScriptVariables();
    // The lists stay usable without a drive, so that a capture can be prepared and files can be
    // opened.
    setCaptureControlsEnabled(true, true);
    showStatus(TranslateString(" idle"), engine_->colours.idle);
}

// ---------------------------------------------------------------- hooks

bool NBpageOszilloskop::portOpen() const { return port_.isOpen() && !port_.isVirtual(); }

void NBpageOszilloskop::setOnline(bool online) {
    if (online && !port_.isVirtual()) {
        // The connected drive may have another firmware and thus other registers. The lists are
        // rebuilt first, since the units buttons are derived from them.
        refillSourceLists();
        updateUnitsButtons(nullptr);
        setCaptureButtonsEnabled(true);
        exportScriptVariables();
        if (steps_->allowed()) {
            setStepButtonsEnabled(true);
            exportScriptVariables();
        }
    } else {
        setStepButtonsEnabled(false);
        exportScriptVariables();
        stopAll();
    }
}

// The part of the periodic refresh that runs on the drive worker, so it touches no window. It
// returns false when the port is closed or the readings fail; a hidden or frozen page has nothing
// to read and returns true.
bool NBpageOszilloskop::updateReadOnly() {
    // The worker signals the user-interface phase to stop the step generator, and reads the
    // described items (never the field being edited); the windows follow in finishReadOnly.
    if (!port_.isOpen() || port_.isVirtual()) stopStepsRequested_.store(true);
    if (!shown_.load()) return true;
    if (!port_.isOpen()) return false;
    if (describedItems().frozen) return true;
    return readWidgetsForCycle(describedLists_, selectedWidget);
}

void NBpageOszilloskop::finishReadOnly(bool online) {
    // The exchange takes the request and clears it in one step. A request made by the worker at
    // this moment is therefore either handled now or kept for the next round.
    if (stopStepsRequested_.exchange(false)) stopStepGenerator();
    if (!shown_.load() || describedItems().frozen) return;
    if (online && port_.isOpen()) applyCycleReadings(describedLists_, selectedWidget);
    else refreshExpressionWidgets(describedLists_);
    for (StaticBoxWidget* box : describedLists_.staticBoxes) box->refreshBox();
}

bool NBpageOszilloskop::updateAll(int32_t commErrorCount) {
    (void)commErrorCount;
    return updateFromDrive(false);
}

// The second half of a full refresh, on the user-interface thread: it takes over the scaling that
// the worker left behind, applies the readings of the described items and redraws.
void NBpageOszilloskop::finishUpdateAll() {
    {
        std::lock_guard<std::mutex> hold(publishedLock_);
        if (pendingScaling_) scaling_ = *pendingScaling_;
        // Taken once and then emptied, so a later refresh whose readings failed does not apply an
        // old scaling again. It is published under the same lock.
        pendingScaling_.reset();
        published_.scaling = scaling_;
    }
    if (!describedItems().frozen) applyCycleReadings(describedLists_, nullptr);
    redraw();
}

bool NBpageOszilloskop::updateFromDrive(bool onlyShown) {
    if (onlyShown && !shown_.load()) return true;
    // The three registers are read into a local record. If one of them fails the method returns,
    // and the scaling in use keeps its old values instead of a mixture.
    ScopeDriveScaling read;
    if (!readRegisterNumber(port_, Regid(206), read.speedRPMmax, false)) return false;
    if (!readRegisterNumber(port_, Regid(217), read.current200percent, false)) return false;
    if (!readRegisterNumber(port_, Regid(198), read.iDevice, false)) return false;
    // Read on whichever thread runs the refresh; the page takes it on its own thread, once
    // the line proved the readings (a scaling the line refuted is not kept: the fill asks again).
    if (onUiThread()) {
        // On the user-interface thread the page's own record can be set directly. The other branch
        // parks a copy under the lock for finishUpdateAll.
        scaling_ = read;
        publishFileState();
    } else {
        ReadingRelease::whenProven([this, read] {
            std::lock_guard<std::mutex> hold(publishedLock_);
            pendingScaling_ = read;
        });
    }
    // Then the described items, the same way: on a worker they read and queue here.
    if (describedItems().frozen) return true;
    // On a worker the readings are merely queued, and finishUpdateAll puts them into the widgets.
    // On the user-interface thread both steps happen at once.
    if (!onUiThread()) {
        readWidgetsForFullRefresh(describedLists_);
        return true;
    }
    return refreshWidgetsNow(describedLists_);
}

void NBpageOszilloskop::onRegisterWritten(const RegisterWrittenNotice& notice) {
    if (notice.regids.containsSameRegister(Regid(200)) || notice.regids.containsSameRegister(Regid(89))) {
        // The drive derives its top speed (206) from them: read on the drive worker.
        ZolmarPort* drive = &port_;
        // The shared holder carries the result from the worker's function to the one that runs
        // afterwards on the page. It stays empty when the port is closed or the reading fails, and
        // the old top speed then remains.
        auto top = std::make_shared<std::optional<int32_t>>();
        runOnDriveWorker(
            handOff_,
            [drive, top] {
                // Taken once the line proved it; a reading the line refuted is asked again.
                if (!drive->isOpen()) return;
                if (std::optional<ProvenReading> read = readProven(*drive, Regid(206)))
                    *top = drive->readingNumber(Regid(206), read->value, read->raw);
            },
            [this, top] {
                if (*top) scaling_.speedRPMmax = **top;
            });
    }
    if (!describedItems().frozen) refreshFieldsOfRegister(describedLists_, notice);
}

bool NBpageOszilloskop::pagesRead(const Regid& regid, int32_t& value, uint32_t& raw, bool& isUnsigned) {
    // The answers are built from the selections, so the lists are read first; otherwise a register
    // query could see a choice from before the last change.
    syncSelections();
    return answers_->answerSettingRegister(regid, value, raw, isUnsigned);
}

int32_t NBpageOszilloskop::pagesWriteRead(const Regid& regid, uint32_t word, int32_t* words, int32_t count) {
    syncSelections();
    return answers_->answerCaptureRegister(regid, word, words, count);
}

void NBpageOszilloskop::setScaleChildren(float x, float y) {
    (void)x, (void)y;
    placeTriggerIndicators();
}

void NBpageOszilloskop::ensureSelection() {
    wxWindow* selected = selectedWidget;
    // Gives the focus back to the field selected last, if it is a step field or a channel's
    // position or division. For other widgets nothing happens.
    for (wxTextCtrl* field : stepFields_)
        if (selected == field) return field->SetFocus();
    for (ChannelRow& row : rows_)
        if (selected == row.pos || selected == row.udiv) return selected->SetFocus();
}

// ---------------------------------------------------------------- fields

bool NBpageOszilloskop::stepSelected(int32_t step, bool focusRequired, bool enabled, bool flag) {
    (void)enabled;
    if (step == 0 || selectedWidget == nullptr) return false;
    // A described field steps and writes its register as on every page.
    if (stepSelectedField({&describedLists_}, selectedWidget, step, focusRequired, this)) return true;
    // The wheel asks for the focus to be in the field. The UP and DOWN buttons do not, since a
    // click on them has just taken the focus away from it.
    if (focusRequired && wxWindow::FindFocus() != selectedWidget) return false;
    auto* field = dynamic_cast<wxTextCtrl*>(selectedWidget);
    if (field == nullptr) return false;
    bool isUDiv = false;
    const int channel = channelRowOf(field, isUDiv);
    // The kind decides how far one step goes: positions and divisions follow the wheel settings,
    // other fields get their own treatment.
    const StepField kind = channel < 0 ? StepField::other : isUDiv ? StepField::udiv : StepField::pos;
    const bool known = channel >= 0 || field == textTriggerLevel_ ||
                       std::find(stepFields_.begin(), stepFields_.end(), field) != stepFields_.end();
    // Text fields that are none of the channel, trigger level or step fields are left alone.
    if (!known) return false;
    const std::optional<int32_t> value = parseFieldNumber(textOf(field));
    if (!value) return false;
    const int32_t next = stepFieldValue(kind, *value, step, flag, wheel_);
    // Setting the text this way sends no event, so what follows from the new value is done by hand
    // below.
    field->ChangeValue(wxString::Format("%ld", long(next)));
    if (channel >= 0) {
        rescaleChannelRow(channel, isUDiv);
    } else if (field == textTriggerLevel_ && portOpen()) {
        syncSelections();
        engine_->writeTriggerLevel();
    }
    // The step generator's fields do not appear in the picture, so changing one of them needs no
    // redraw.
    if (channel >= 0 || field == textTriggerLevel_) {
        redraw();
        trace_->requestReposition(500);
    }
    return true;
}

int NBpageOszilloskop::channelRowOf(const wxWindow* field, bool& isUDiv) const {
    for (int c = 0; c < 8; ++c) {
        const ChannelRow& row = rows_[size_t(c)];
        if (field != nullptr && (field == row.pos || field == row.udiv)) {
            // Set when the row is found; for a result of -1 the caller's flag keeps its value.
            isUDiv = field == row.udiv;
            return c;
        }
    }
    return -1;
}

// Keeps a channel's trace fitting after an edit. A new division may call for another position and
// a new position for another division, so the field that was not edited is the one rewritten. When
// the calculation gives no result, that field stays untouched.
void NBpageOszilloskop::rescaleChannelRow(int channel, bool udivChanged) {
    ChannelRow& row = rows_[size_t(channel)];
    RescaleContext context{scaleChannelMode_.load(), trace_->markers().hasReference(),
                           trace_->markers().heldValues[size_t(channel)], trace_->view().verticalFactor()};
    if (udivChanged) {
        if (auto pos = rescaleChannelUDiv(row.scaling, context, textOf(row.pos), textOf(row.udiv)))
            row.pos->ChangeValue(wxString::Format("%ld", long(*pos)));
    } else if (auto udiv = rescaleChannelPos(row.scaling, context, textOf(row.pos), textOf(row.udiv))) {
        row.udiv->ChangeValue(wxString::Format("%ld", long(*udiv)));
    }
}

void NBpageOszilloskop::onTextEnter(wxCommandEvent& event) {
    auto* source = dynamic_cast<wxWindow*>(event.GetEventObject());
    // A described field writes its register, as on every page.
    bool described = false;
    commitFieldEvent({&describedLists_}, describedSelection_, event, false, this, &described);
    if (described) return;
    // An Enter that arrives with the focus change (within 0.25 s) is dropped once.
    if (previousSelection_ != nullptr) {
        const bool fresh = selectionWatch.elapsed() < 0.25;
        wxWindow* remembered = previousSelection_;
        // Forgotten whether or not it matched, so that one Enter at most is dropped after a change
        // of focus.
        previousSelection_ = nullptr;
        if (fresh && remembered == source) return;
    }
    bool isUDiv = false;
    if (const int channel = channelRowOf(source, isUDiv); channel >= 0) {
        rescaleChannelRow(channel, isUDiv);
        redraw();
        return;
    }
    if (source == textTriggerLevel_) {
        // The level line moves at once, even without a drive; writing the register waits for the
        // check that the drive answers.
        redraw();
        if (port_.checkOnline(false)) {
            syncSelections();
            engine_->writeTriggerLevel();
        }
        return;
    }
    placeTriggerIndicators();
}

void NBpageOszilloskop::onChildFocus(wxChildFocusEvent& event) {
    wxWindow* window = event.GetWindow();
    // The UP and DOWN buttons are left out, so the field chosen before a click on them stays the
    // selected one and is what they step.
    if (window != buttonUp_ && window != buttonDown_ && window != selectedWidget) {
        describedSelection_.select(window);
        selectedWidget = window;
        // Together with the watch this lets onTextEnter recognise an Enter that belongs to the
        // change of focus itself.
        previousSelection_ = window;
        selectionWatch.restart();
    }
    // The popup closes when the focus goes to another window. Its own focus event, sent while it
    // opens, must not close it.
    if (comboUnitsPopup_ != nullptr && window != comboUnitsPopup_ && comboUnitsPopup_->IsShown()) {
        comboUnitsPopup_->Hide();
        unitsPopupChannel_ = -1;
    }
    event.Skip();
}

// ---------------------------------------------------------------- buttons, boxes, lists

void NBpageOszilloskop::cyclePen() {
    // The pen has three looks for joined lines and three for single points, each counted 0, 1, 2
    // and back to 0. The button steps the kind in use, and the other keeps its look.
    if (isChecked(checkboxJoin_)) lineMode_ = (lineMode_ + 1) % 3;
    else pointMode_ = (pointMode_ + 1) % 3;
    redraw();
}

// Lets the user choose a colour. The colour is a reference to a page member, so an accepted choice
// takes effect there; on Cancel the old one stays.
void NBpageOszilloskop::editColour(wxButton* button, Colour& colour, const std::string& title) {
    wxColourData data;
    data.SetColour(wxColour(colour.red, colour.green, colour.blue));
    wxColourDialog dialog(this, &data);
    dialog.SetTitle(toWxString(TranslateString(title)));
    if (dialog.ShowModal() == wxID_OK) {
        const wxColour chosen = dialog.GetColourData().GetColour();
        colour = Colour::rgb(chosen.Red(), chosen.Green(), chosen.Blue());
        setColourButtonLook(button, colour);
    }
    redraw();
}

void NBpageOszilloskop::onButton(wxCommandEvent& event) {
    wxObject* object = event.GetEventObject();
    if (object == buttonStepStart_) {
        // A second press during a run is ignored, so the fields are read once, at the start.
        if (!steps_->running()) {
            StepFields fields;
            fields.stepType = selectedData(comboStep_);
            fields.value1 = textOf(stepFields_[0]);
            fields.time1 = textOf(stepFields_[1]);
            fields.value2 = textOf(stepFields_[2]);
            fields.time2 = textOf(stepFields_[3]);
            fields.stopValue = textOf(stepFields_[4]);
            fields.stopTime = textOf(stepFields_[5]);
            // The box for two steps tells the generator to leave out the stop pair, whose fields
            // are disabled in that case.
            fields.twoStepsOnly = isChecked(checkboxStep2x_);
            steps_->start(fields);
            exportScriptVariables();
        }
    } else if (object == buttonStepStop_) {
        stopStepGenerator();
        exportScriptVariables();
    } else if (object == buttonCaptureStart_) {
        if (!isCapturing()) startCapture();
    } else if (object == buttonCaptureStop_) {
        // The roll view is left once the thread has ended: before, its stop time is unknown
        // and the recorded view would come out empty.
        if (isCapturing()) engine_->stopCapture([this] { stopRoll(); });
    } else if (object == buttonPen_) {
        cyclePen();
    } else if (object == buttonOpen_) {
        loadFileDialog();
        redraw();
    } else if (object == buttonSave_) {
        saveFileDialog();
    } else if (object == buttonCsv_) {
        saveCsvDialog();
    } else if (object == buttonUp_ || object == buttonDown_) {
        // The last argument marks a wheel step. From the buttons it is false, so stepFieldValue
        // can tell the two apart.
        stepSelected(object == buttonUp_ ? 1 : -1, false, true, false);
    } else if (object == buttonColourBack_) {
        editColour(buttonColourBack_, background_, "Color background");
    } else if (object == buttonColourGrid_) {
        editColour(buttonColourGrid_, grid_, "Color Kreuz");
    } else if (object == buttonColourZero_) {
        editColour(buttonColourZero_, zeroLine_, "Color Zero");
    } else if (object == buttonColourTrig_) {
        editColour(buttonColourTrig_, triggerColour_, "Color Trigger");
    } else {
        for (int c = 0; c < 8; ++c) {
            ChannelRow& row = rows_[size_t(c)];
            if (object == row.colourButton) {
                editColour(row.colourButton, row.colour, stringPrintf("Colour channel %d", c + 1));
                return;
            }
            if (object == row.units) {
                openUnitsPopup(c);
                return;
            }
        }
        event.Skip();
    }
}

void NBpageOszilloskop::onCheckBox(wxCommandEvent& event) {
    // The described items' boxes write their registers; the page's own write nothing.
    if (dispatchCheckBoxToButtons(describedLists_.buttons, event) != CheckBoxClick::kNotOurs) {
        event.Skip();
        return;
    }
    // Finds the page's own box behind the event. If no box owns the window the event is not ours
    // and is passed on.
    ButtonWidget* box = nullptr;
    for (ButtonWidget* candidate : checkBoxes_)
        if (candidate->ownsWindow(event.GetEventObject(), false)) box = candidate;
    if (box == nullptr) {
        event.Skip();
        return;
    }
    // A box's "popup" question answered No leaves it as it was.
    if (dispatchCheckBoxToButtons(checkBoxes_, event) == CheckBoxClick::kRefused) return;
    if (box == checkboxStep2x_ || box == checkboxStep3x_) {
        ButtonWidget* other = box == checkboxStep2x_ ? checkboxStep3x_ : checkboxStep2x_;
        // The two boxes act as a pair: setting the other to the opposite leaves exactly one of
        // them on, whichever was clicked. The stop fields follow, and the picture does not depend
        // on them.
        setChecked(other, !isChecked(box));
        updateStopFields();
        return;
    }
    // The held deltas were made under the other way of showing them, so the count is reset and
    // they do not carry over.
    if (box == checkboxAbsDelta_) trace_->markers().channelDeltasHoldCount = 0;
    redraw();
}

void NBpageOszilloskop::onComboChanged(wxCommandEvent& event) {
    wxObject* object = event.GetEventObject();
    if (object == comboUnitsPopup_) {
        if (unitsPopupChannel_ >= 0 && unitsPopupChannel_ < 8) {
            // Without a selection the first unit is taken, so that the index cannot turn negative.
            rows_[size_t(unitsPopupChannel_)].unitsIndex = std::max(0, comboBoxGetSelection(comboUnitsPopup_));
            applyChannelUnits(unitsPopupChannel_);
            unitsPopupChannel_ = -1;
            comboUnitsPopup_->Hide();
            redraw();
        }
        return;
    }
    // The limits may change other lists than the one the user touched. They come first so that the
    // selections read next are the final ones.
    applyRunModeLimits();
    syncSelections();
    const bool columnChanged = state_.updateChannelColumns(selections_);
    // Names the list that changed. Object comparison is enough because each list is a page member;
    // what matches none, such as the step type, stays Other.
    CaptureList list = CaptureList::Other;
    if (object == comboTriggerOn_) list = CaptureList::TriggerSource;
    else if (object == comboTriggerRun_) list = CaptureList::RunMode;
    else if (object == comboTimeScale_) list = CaptureList::TimeScale;
    else if (object == comboTriggerPre_) list = CaptureList::Pretrigger;
    else if (object == comboTriggerBuf_) list = CaptureList::Buffer;
    else if (object == comboTriggerEdge_) list = CaptureList::Edge;
    else
        for (const ChannelRow& row : rows_)
            if (object == row.source) list = CaptureList::ChannelSource;

    // The facts are gathered into a plain record so that the decision can be made apart from the
    // windows. The page then carries out the actions it gets back.
    ComboChangeState state;
    state.rollActive = state_.rolling;
    state.portOpen = portOpen();
    state.capturing = isCapturing();
    state.runSelected = selections_.runMode.has_value();
    state.runMode = selections_.runMode.value_or(0);
    state.channelsWithSource = selections_.countChannelsWithSource();
    const ComboChangeActions actions = decideComboChange(list, state);
    // With an error nothing else is done: no capture restarts and no redraw happens.
    if (!actions.error.empty()) {
        messageFunction(TranslateString(actions.error), TranslateString("Error"), kMessageErrorStyle);
        return;
    }
    if (actions.updateUnitsButtons) updateUnitsButtons(dynamic_cast<wxComboBox*>(object));
    if (actions.setCaptureButtons) setCaptureButtonsEnabled(actions.captureButtonsEnabled);
    // When the capture stops too, leaving the roll view is put off to the callback below, since
    // the stop time is known once the thread has ended.
    if (actions.stopRoll && !actions.stopCapture) stopRoll();
    // A roll view that the stop ends is left once the capture thread has ended.
    const bool leaveRollAfterStop = actions.stopCapture && actions.stopRoll;
    engine_->applyComboChange(actions, [this, leaveRollAfterStop] {
        if (leaveRollAfterStop) stopRoll();
    });
    // A source change can move the channels to other columns of the data, and the picture must
    // then be redrawn even if the decision did not ask for it.
    if (columnChanged || actions.placeAndRedraw) redraw();
    if (actions.skipEvent) event.Skip();
}

void NBpageOszilloskop::onMouseWheel(wxMouseEvent& event) {
    // Reduces any rotation to one step up, one down or none, so a fast turn steps by the number of
    // events and not by their size.
    const int step = event.GetWheelRotation() > 0 ? 1 : (event.GetWheelRotation() < 0 ? -1 : 0);
    const bool handled = stepSelected(step, true, true, true);
    // A drop-down never sees the wheel: its selection changes only by a deliberate choice.
    if (!handled && dynamic_cast<wxComboBox*>(event.GetEventObject()) == nullptr) event.Skip();
}

// ---------------------------------------------------------------- files

std::string NBpageOszilloskop::readPref(const std::string& key, const std::string& fallback) const {
    // The preference service is optional; without it the fallback is used and writing does
    // nothing.
    return services_.readPreference ? services_.readPreference(key, fallback) : fallback;
}

void NBpageOszilloskop::writePref(const std::string& key, const std::string& value) {
    if (services_.writePreference) services_.writePreference(key, value);
}

bool NBpageOszilloskop::chooseFile(OscilloFileChoice& choice) {
    // The host may supply its own chooser, which then replaces the dialog completely, including
    // the completion of the file name below.
    if (services_.chooseFile) return services_.chooseFile(choice);
    long style = choice.save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    wxFileDialog dialog(this, toWxString(choice.title), toWxString(choice.folder), toWxString(choice.fileName),
                        toWxString(choice.wildcard), style, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) return false;
    choice.path = toStdString(dialog.GetPath());
    // A name typed without an extension is saved as a file the open dialog lists.
    if (choice.save) choice.path = completeSavePath(choice.path, choice.wildcard, dialog.GetFilterIndex());
    return !choice.path.empty();
}

// Brings everything to rest before a file is read or written. The thread is joined before the roll
// view is left, because leaving it uses the stop time.
void NBpageOszilloskop::stopForFile() {
    stopStepGenerator();
    engine_->stopCaptureThread();
    engine_->showStopped();
    stopRoll();
}

// Collects what the page shows into the record that the file header is made from. Texts go in as
// typed, and lists without a selection stay empty, so the decision about unreadable or missing
// values lies with the file code.
OscilloPageFields NBpageOszilloskop::pageFields() const {
    OscilloPageFields fields;
    for (int c = 0; c < 8; ++c) {
        const ChannelRow& row = rows_[size_t(c)];
        OscilloChannelFields& channel = fields.channels[size_t(c)];
        channel.udivText = textOf(row.udiv);
        channel.posText = textOf(row.pos);
        channel.colour = toFileColour(row.colour);
        // The value of the selected entry is stored; selectChannelSource takes such a code to find
        // the entry again.
        if (comboBoxGetSelection(row.source) >= 0) channel.source = comboBoxGetSelectedValue(row.source);
        channel.checked = isChecked(row.shown);
        channel.unitsIndex = uint8_t(row.unitsIndex);
    }
    fields.background = toFileColour(background_);
    fields.grid = toFileColour(grid_);
    fields.zeroLine = toFileColour(zeroLine_);
    fields.join = isChecked(checkboxJoin_);
    fields.zero = isChecked(checkboxZero_);
    fields.over = isChecked(checkboxOver_);
    fields.step2x = isChecked(checkboxStep2x_);
    auto data = [](wxComboBox* box) -> std::optional<uint32_t> {
        if (auto value = selectedData(box)) return uint32_t(*value);
        return std::nullopt;
    };
    fields.timeScale = data(comboTimeScale_);
    fields.triggerEdge = data(comboTriggerEdge_);
    fields.triggerBuf = data(comboTriggerBuf_);
    fields.triggerRun = data(comboTriggerRun_);
    fields.triggerPre = data(comboTriggerPre_);
    fields.stepType = data(comboStep_);
    fields.triggerOn = selectedData(comboTriggerOn_);
    // A trigger on a channel is stored as its index 0 to 7. selectByItemData relies on this:
    // values below 8 are channels, others are register codes.
    if (comboBoxGetSelection(comboTriggerOn_) >= 0 && comboBoxGetSelection(comboTriggerOn_) < 8)
        fields.triggerOn = comboBoxGetSelection(comboTriggerOn_);
    fields.triggerLevelText = textOf(textTriggerLevel_);
    fields.step1Text = textOf(stepFields_[0]);
    fields.time1Text = textOf(stepFields_[1]);
    fields.step2Text = textOf(stepFields_[2]);
    fields.time2Text = textOf(stepFields_[3]);
    fields.stepStopText = textOf(stepFields_[4]);
    fields.stepStopTimeText = textOf(stepFields_[5]);
    fields.scaling = scaling_;
    fields.firmwareVersion = firmwareOfData_;
    fields.xstep = state_.timing.xstep;
    fields.lineMode = uint32_t(lineMode_);
    fields.pointMode = uint32_t(pointMode_);
    const ScopeMarkers& markers = trace_->markers();
    fields.channelDeltaRefsState = markers.channelDeltaRefsState;
    fields.channelValuesHoldCount = markers.channelValuesHoldCount;
    fields.channelValuesXRef = markers.channelValuesXRef;
    fields.channelValuesTimeRefDouble = markers.channelValuesTimeRefDouble;
    fields.channelDeltasHoldCount = markers.channelDeltasHoldCount;
    return fields;
}

// Copies the captured values under the lock, so the caller can work on them at leisure. Without a
// block it returns an empty snapshot.
OscilloCaptureSnapshot NBpageOszilloskop::snapshot() const {
    OscilloCaptureSnapshot snap;
    std::lock_guard<std::mutex> hold(state_.dataLock);
    const SampleBlock* block = state_.blockInUse;
    if (block != nullptr) {
        // The count is held to the block's capacity, so that the copy cannot run past its end.
        const uint32_t count = std::min(state_.numberOfValuesCaptured, block->capacity());
        snap.values.assign(block->values.begin(), block->values.begin() + count);
        snap.channels = state_.numberOfChannelsCaptured;
    }
    return snap;
}

bool NBpageOszilloskop::saveFile(const std::string& name) {
    // The capture is stopped and joined first, so the header and the values come from one
    // unchanging block.
    stopForFile();
    const OscilloPageFields fields = pageFields();
    const OscilloCaptureSnapshot snap = snapshot();
    // The name, the counter and the published state change after a successful write; a failed one
    // leaves them as they were.
    if (!saveOscilloFile(name, fields, snap)) return false;
    setFileStringVariable("oscillo", name);
    ++fileSaves_;
    // From now on the page shows this file, and its name appears in the picture. A redraw is
    // needed when the name differs.
    if (shownFileName_ != name) {
        shownFileName_ = name;
        notifyDataReady();
    }
    publishFileState();
    return true;
}

bool NBpageOszilloskop::loadSettingsFile(const std::string& list) {
    // The free function reads the file and calls back into this page through the load target
    // methods further down, from resetDisplay to applyRest.
    const bool loaded = ::loadSettingsFile(list, *this);
    // Done after a failure too, as the loader may have changed part of the page before it gave up.
    redraw();
    return loaded;
}

bool NBpageOszilloskop::loadFileDialog() {
    // The capture stops before the dialog opens, so it stays stopped even when the user cancels.
    stopForFile();
    OscilloFileChoice choice;
    choice.title = TranslateString("Load Oscilloscope File");
    choice.wildcard = TranslateString("Oscilloscope File (*.qof)|*.qof;*.QOF");
    choice.folder = readPref("OscilloscopeDataDirectory", wxGetCwd().ToStdString());
    choice.fileName = readPref("OscilloscopeDataFilename", "");
    if (!chooseFile(choice)) return false;
    const wxFileName path(toWxString(choice.path));
    // The choice is remembered before loading, so the dialog starts in the same folder next time
    // even if this file turns out unreadable.
    writePref("OscilloscopeDataDirectory", toStdString(path.GetPath()));
    writePref("OscilloscopeDataFilename", toStdString(path.GetFullName()));
    return loadSettingsFile(choice.path);
}

// The save dialogs of both file kinds: the page's fields must make a header, a running
// capture stops, the user picks a file starting from the folder and name remembered under
// `prefKey` + "Directory"/"Filename", which then remember the choice. Empty on Cancel.
std::string NBpageOszilloskop::chooseSavePath(const char* title, const char* wildcard, const std::string& prefKey) {
    OscilloFileHeader check;
    // A trial run with no values: the header is thrown away, but if the fields cannot make one,
    // the user is not asked for a file name first.
    if (!fillFileHeader(pageFields(), OscilloCaptureSnapshot{}, check)) return {};
    stopForFile();
    OscilloFileChoice choice;
    choice.save = true;
    choice.title = TranslateString(title);
    choice.wildcard = TranslateString(wildcard);
    choice.folder = readPref(prefKey + "Directory", wxGetCwd().ToStdString());
    choice.fileName = readPref(prefKey + "Filename", "");
    if (!chooseFile(choice)) return {};
    const wxFileName path(toWxString(choice.path));
    writePref(prefKey + "Directory", toStdString(path.GetPath()));
    writePref(prefKey + "Filename", toStdString(path.GetFullName()));
    return choice.path;
}

bool NBpageOszilloskop::saveFileDialog() {
    const std::string path =
        chooseSavePath("Save Oscilloscope File", "Oscilloscope File (*.qof)|*.qof;*.QOF", "OscilloscopeData");
    return !path.empty() && saveFile(path);
}

bool NBpageOszilloskop::exportCsv(const std::string& path) {
    CsvExportData data;
    const OscilloCaptureSnapshot snap = snapshot();
    data.values = snap.values;
    data.withUnits = isChecked(checkboxUnits_);
    data.microsPerDivision = uint32_t(selectedData(comboTimeScale_).value_or(0));
    data.xstep = state_.timing.xstep;
    data.timestampTitle = csv_.timestamp;
    // One column per captured channel, in capture order: the rows that have a source.
    for (int c = 0; c < 8 && data.columns.size() < snap.channels; ++c) {
        const ChannelRow& row = rows_[size_t(c)];
        const Regid regid = comboBoxGetSelectedRegid(row.source);
        if (regid.code32() == 0) continue;
        CsvColumn column;
        column.name = toStdString(row.source->GetValue());
        column.regid = regid;
        // The same inputs as for the readouts, so the file's numbers carry the units chosen in the
        // row.
        column.inputs = channelValueInputs(c, regid);
        data.columns.push_back(column);
    }
    if (data.columns.size() != snap.channels) data.columns.resize(std::min<size_t>(data.columns.size(), snap.channels));
    if (!data.columns.empty()) {
        // Drops an incomplete last line: 1003 values in 4 columns are cut to 1000, which is 250
        // full lines.
        const size_t keep = data.values.size() - data.values.size() % data.columns.size();
        data.values.resize(keep);
    }
    return exportCsvFiles(path, data, csv_, csvLocaleDecimalMark());
}

bool NBpageOszilloskop::saveCsvDialog() {
    const std::string path = chooseSavePath("Save Oscilloscope CSV File",
                                            "Comma Separated Values File (*.csv)|*.csv;*.CSV", "OscilloscopeCSV");
    return !path.empty() && exportCsv(path);
}

// ---- OscilloLoadTarget

std::string NBpageOszilloskop::rememberedFile() const {
    // Without a remembered folder the working directory is used, the same start that the load
    // dialog has.
    return joinPath(readPref("OscilloscopeDataDirectory", wxGetCwd().ToStdString()),
                    readPref("OscilloscopeDataFilename", ""));
}

void NBpageOszilloskop::setShownFileName(const std::string& name) {
    shownFileName_ = name;
    publishFileState();
}

void NBpageOszilloskop::fileOpened(const std::string& name) {
    setFileStringVariable("oscillo", name);
    // The counter is part of the published state, so that a reader can tell a second load of the
    // same file from the first.
    ++fileLoads_;
    publishFileState();
}

void NBpageOszilloskop::publishFileState() {
    // Replaces the whole record under the lock, so that a reader on another thread gets name,
    // counters and scaling that belong together.
    std::lock_guard<std::mutex> hold(publishedLock_);
    published_ = {shownFileName_, fileLoads_, fileSaves_, scaling_};
}

NBpageOszilloskop::PublishedFileState NBpageOszilloskop::publishedFileState() const {
    std::lock_guard<std::mutex> hold(publishedLock_);
    return published_;
}

// First step of showing a file: ends the roll view, empties the sample store and drops the rows'
// references, so that nothing of the previous capture is mixed with the file.
void NBpageOszilloskop::resetDisplay() {
    state_.rolling = false;
    // A file's values are drawn from the picture's start, wherever a roll view left the canvas.
    trace_->canvas()->scrollHome();
    {
        std::lock_guard<std::mutex> hold(state_.dataLock);
        state_.sampleBuffer.clear();
        // The emptied buffer is published before the roll blocks are cleared, so the block in use
        // is not one of those about to go.
        state_.publish(state_.sampleBuffer);
        state_.rollBlocks.clear();
    }
    for (ChannelRow& row : rows_) row.scaling.refValid = false;
}

void NBpageOszilloskop::installSamples(const SampleBlock& block) {
    std::lock_guard<std::mutex> hold(state_.dataLock);
    // The buffer must not shrink to the size of a short file, since later captures write into it.
    // If the file's block is smaller, the rest is filled with zeros up to the earlier size.
    const uint32_t keep = state_.sampleBuffer.capacity();
    state_.sampleBuffer = block;
    if (state_.sampleBuffer.values.size() < keep) state_.sampleBuffer.values.resize(keep, 0);
    state_.publish(state_.sampleBuffer);
    // Hands over the block under the lock, as the redraw timer does; the panel shows it at the
    // redraw that ends the loading.
    trace_->setData(state_.blockInUse, &state_.dataLock, &state_.gapInstants);
}

void NBpageOszilloskop::adoptFileScaling(const ScopeDriveScaling& scaling, uint32_t firmwareOfData) {
    scaling_ = scaling;
    publishFileState();
    firmwareOfData_ = firmwareOfData;
    // Without a drive the file's firmware decides the definitions (a register file viewed
    // offline keeps its own); the lists then offer that firmware's registers.
    if (firmwareOfData == 0 || port_.isOpen()) return;
    if (port_.takeFirmware(int32_t(firmwareOfData), RegistersInfo::kSourceOscilloFile)) {
        engine_->refreshExtendedFlags();
        // The lists are refilled when the port accepted the firmware, before the loader looks for
        // the file's registers in them.
        refillSourceLists();
    }
}

void NBpageOszilloskop::applyChannel(int channel, const OscilloChannelSettings& settings) {
    if (channel < 0 || channel >= 8) return;
    ChannelRow& row = rows_[size_t(channel)];
    row.scaling.lastUDiv = settings.udiv;
    row.udiv->ChangeValue(wxString::Format("%d", settings.udiv));
    // The file brings its own division. A text saved for the previous units would otherwise
    // replace it at the next change of units.
    row.savedUDiv.clear();
    row.colour = fromFileColour(settings.colour);
    setColourButtonLook(row.colourButton, row.colour);
    row.pos->ChangeValue(wxString::Format("%d", settings.pos));
    // The file may leave this out, and the box then keeps its state.
    if (settings.checked) setChecked(row.shown, *settings.checked);
    // Taken over without a check, because the number of units is known after the sources are
    // selected; applyRest compares it with that number.
    row.unitsIndex = settings.unitsIndex;
}

bool NBpageOszilloskop::selectChannelSource(int channel, int32_t code) {
    if (channel < 0 || channel >= 8) return false;
    wxComboBox* box = rows_[size_t(channel)].source;
    // Code 0 is the off entry and is selected by its value, as it has no register to look for.
    if (code == 0) return comboBoxSelectValue(box, 0, nullptr, nullptr, true, true, 0);
    Regid regid;
    regid.setFromCode32(uint32_t(code));
    // The exact entry is tried first. If the list offers no entry for one half of a register, the
    // whole register is taken, and the result is false when that is missing too.
    if (comboBoxSelectRegid(box, regid, nullptr, true, false) >= 0) return true;
    Regid whole = regid;
    whole.setId(regid.idWithoutHalf());
    return comboBoxSelectRegid(box, whole, nullptr, true, false) >= 0;
}

bool NBpageOszilloskop::selectByItemData(OscilloList list, int64_t value) {
    wxComboBox* box = nullptr;
    switch (list) {
    case OscilloList::timeScale: box = comboTimeScale_; break;
    case OscilloList::triggerEdge: box = comboTriggerEdge_; break;
    case OscilloList::triggerBuf: box = comboTriggerBuf_; break;
    case OscilloList::triggerRun: box = comboTriggerRun_; break;
    case OscilloList::triggerPre: box = comboTriggerPre_; break;
    case OscilloList::stepType: box = comboStep_; break;
    case OscilloList::triggerOn: {
        // Values 0 to 7 are channels and equal their index. Anything else is a register code, and
        // it counts as found at index 8 or later, behind the channels.
        if (value >= 0 && value < 8) return comboBoxSelectIndex(comboTriggerOn_, int32_t(value));
        Regid regid;
        regid.setFromCode32(uint32_t(value));
        return comboBoxSelectRegid(comboTriggerOn_, regid, nullptr, true, false) >= 8;
    }
    }
    // A value the list does not hold gives a negative index. The selection then stays and the
    // caller gets false.
    const int32_t index = comboBoxFindValue(box, int32_t(value));
    return index >= 0 && comboBoxSelectIndex(box, index);
}

// The last step of loading, after the channels and lists are set. It takes over the remaining
// fields, then derives units, columns and limits from the finished selections and redraws.
void NBpageOszilloskop::applyRest(const OscilloAppliedSettings& settings) {
    setChecked(checkboxJoin_, settings.join);
    setChecked(checkboxZero_, settings.zero);
    setChecked(checkboxOver_, settings.over);
    background_ = fromFileColour(settings.background);
    grid_ = fromFileColour(settings.grid);
    zeroLine_ = fromFileColour(settings.zeroLine);
    setColourButtonLook(buttonColourBack_, background_);
    setColourButtonLook(buttonColourGrid_, grid_);
    setColourButtonLook(buttonColourZero_, zeroLine_);
    textTriggerLevel_->ChangeValue(wxString::Format("%d", settings.triggerLevel));
    const int32_t stepValues[6] = {settings.step1, settings.time1, settings.step2, settings.time2, settings.stepStop, settings.stepStopTime};
    for (int i = 0; i < 6; ++i) stepFields_[size_t(i)]->ChangeValue(wxString::Format("%d", stepValues[i]));
    if (settings.step2x) {
        // One stored flag sets both boxes, so they stay opposites. Without it both keep their
        // state.
        setChecked(checkboxStep2x_, *settings.step2x);
        setChecked(checkboxStep3x_, !*settings.step2x);
    }
    firmwareOfData_ = settings.firmwareOfData;
    state_.timing.divider = settings.divider;
    state_.timing.xstep = settings.xstep;
    lineMode_ = int(settings.lineMode);
    pointMode_ = int(settings.pointMode);
    // Units of the file survive the buttons' refresh.
    std::array<int, 8> units{};
    for (int c = 0; c < 8; ++c) units[size_t(c)] = rows_[size_t(c)].unitsIndex;
    updateUnitsButtons(nullptr);
    for (int c = 0; c < 8; ++c)
        if (rows_[size_t(c)].unitsCount > 1 && units[size_t(c)] < rows_[size_t(c)].unitsCount) rows_[size_t(c)].unitsIndex = units[size_t(c)];
    // The sources and columns describe the file's values now, so they are taken from the
    // selections just loaded and not from the last capture.
    syncSelections();
    state_.collectCapturedSources(selections_);
    state_.updateChannelColumns(selections_);
    applyRunModeLimits();
    updateStopFields();
    // Read after the run mode limits, which may have moved the time scale to another entry.
    state_.timing.microsPerDivision = uint32_t(selectedData(comboTimeScale_).value_or(0));
    redraw();
    // The file's values at the crosshair, without waiting for the mouse to move.
    trace_->updateReadouts(trace_->canvas()->crosshair());
}

NBpageOszilloskop* createOscilloscopePage(wxWindow* parent, ZolmarPort& port, const RegisterMinMax& limits,
                                          MorvexSettings& settings, OscilloscopePageServices services) {
    // The new page belongs to its parent window, which destroys it, so the caller must not delete
    // it.
    return new NBpageOszilloskop(parent, port, limits, settings, std::move(services));
}
