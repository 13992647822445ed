#include "pages/wx/NBpageDiagnose.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "dialogs/wx/DialogDebugController.h"
#include "dialogs/wx/WindowAlleRegister.h"
#include "dialogs/wx/WindowManual.h"
#include "dialogs/wx/WindowTrack.h"
#include "scripting/StateMachineManager.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/ShellServices.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DialogWidget.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/WindowResize.h"

#include <wx/sizer.h>
#include <wx/utils.h>

namespace {

NBpageDiagnose::MachineListProvider& machineListProvider() {
    static NBpageDiagnose::MachineListProvider provider;
    return provider;
}

StateMachineList* machineList() {
    const auto& provider = machineListProvider();
    // Without a provider of its own the page watches the program's machine list.
    return provider ? provider() : shellMachineList();
}

// Pixel heights grow away from 0; a negative height is a character height.
void changeFontPixelHeight(wxWindow* window, int change) {
    wxFont font = window->GetFont();
    if (!font.IsOk()) return;
    const int height = font.GetPixelSize().y;
    font.SetPixelSize(wxSize(0, height >= 0 ? height + change : height - change));
    window->SetFont(font);
}

struct ButtonSpec {
    const char* label;
    const char* toolTip;
    bool action;
    bool enabled;
};
// The four disabled buttons have no action of this program.
constexpr ButtonSpec kButtons[] = {
    {"Manual Read/Write", "Opens a dialog to read/write specific registers", false, true},
    {"Track", "Tooltip button Track", false, true},
    {"Information", "Tooltip button Information", true, true},
    {"Show all registers", "Opens a dialog with all registers", false, true},
    {"Show selection of registers", "Tooltip button Show selection of registers", false, true},
    {"Auto-Reso", "Tootlip button Auto-Reso", false, false},
    {"Auto-Optimize", "Tootlip button Auto-Optimize", false, false},
    {"Script", "Tootlip button Script", false, false},
    {"Error-Log", "Tooltip button Error-Log", false, false},
};

constexpr long kDebugWindowStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;

}  // namespace

void NBpageDiagnose::setMachineListProvider(MachineListProvider provider) {
    machineListProvider() = std::move(provider);
}

NBpageDiagnose::NBpageDiagnose(wxWindow* parent, const BuiltInPageContext& context)
    : BuiltInPage(parent, context, Kind::Diagnosis, kPageDiagnose, "Diagnose") {
    createControlsUnlessDeferred();
}

void NBpageDiagnose::createControls() {
    beginConstruction("blank_1-page");
    // The buttons take a font 2 pixels smaller than the page's.
    if (GetHandle() != nullptr) changeFontPixelHeight(this, -2);
    auto* column = new wxBoxSizer(wxVERTICAL);
    bool first = true;
    for (const ButtonSpec& spec : kButtons) {
        auto element = std::make_unique<MorvexSettingsGUIElement>();
        element->kind = kKindButton;
        element->label = spec.label;
        element->geometry.w = 149;
        element->geometry.h = 20;
        ButtonWidget* button = spec.action ? new ButtonActionWidget(this, &port(), *element, false)
                                           : new ButtonWidget(this, nullptr, *element, false);
        button->SetName("button");
        button->setToolTipText(TranslateString(spec.toolTip));
        button->Enable(spec.enabled);
        column->Add(button, 0, first ? (wxLEFT | wxTOP) : wxLEFT, 5);
        first = false;
        buttons_.push_back(button);
        ownElements_.push_back(std::move(element));
    }
    if (GetHandle() != nullptr) changeFontPixelHeight(this, 2);
    SetAutoLayout(true);
    SetSizer(column, true);
    column->SetSizeHints(this);
    column->Fit(this);
    endConstruction();
    SetAutoLayout(false);
    // The page has no selected field of its own: focus and wheel are left to the toolkit.
    // (Unbound with the handler type they were bound with, or nothing matches.)
    BuiltInPage* base = this;
    Unbind(wxEVT_CHILD_FOCUS, &NBpageDiagnose::onChildFocus, base);
    Unbind(wxEVT_MOUSEWHEEL, &NBpageDiagnose::onMouseWheelStep, base);
}

NBpageDiagnose::~NBpageDiagnose() {
    // The worker must not reach a track window that is going.
    trackWindow_.store(nullptr);
}

ButtonWidget* NBpageDiagnose::button(const std::string& label) const {
    for (ButtonWidget* button : buttons_)
        if (button->element().label == label) return button;
    return nullptr;
}

// ---- buttons ----

void NBpageDiagnose::closeRegisterList(WindowAlleRegister*& window) {
    if (window == nullptr) return;
    // Its destructor stops and joins the refresh worker before any of its windows goes.
    window->Destroy();
    window = nullptr;
}

void NBpageDiagnose::showRegisterList(bool allRegisters) {
    WindowAlleRegister*& chosen = allRegisters ? allRegistersWindow_ : selectionWindow_;
    closeRegisterList(allRegisters ? selectionWindow_ : allRegistersWindow_);
    if (chosen == nullptr) chosen = openAllRegistersWindow(this, port(), allRegisters);
    if (!chosen->IsShown()) {
        // A list shown again starts at its top.
        chosen->scrollToTop();
        chosen->Show(true);
        chosen->refreshIfOnline();
    }
}

void NBpageDiagnose::onButton(wxCommandEvent& event) {
    wxObject* source = event.GetEventObject();
    const std::string label =
        [&]() -> std::string {
            for (ButtonWidget* button : buttons_)
                if (button->ownsWindow(source, false)) return button->element().label;
            return "";
        }();
    if (label == "Show all registers") {
        showRegisterList(true);
    } else if (label == "Show selection of registers") {
        showRegisterList(false);
    } else if (label == "Manual Read/Write") {
        if (manualWindow_ == nullptr) manualWindow_ = openManualWindow(this, port());
        manualWindow_->Show(true);
    } else if (label == "Track") {
        WindowTrack* track = trackWindow_.load();
        if (track == nullptr) {
            track = openTrackWindow(this, port(), &describedItems());
            trackWindow_.store(track);
        }
        track->Show(true);
        track->Refresh(true);
    } else if (label == "Information") {
        // The button runs its own action list; the page adds nothing.
    } else {
        BuiltInPage::onButton(event);
    }
}

// ---- refresh hooks ----

bool NBpageDiagnose::updateReadOnly() {
    updateReadOnlyCounter.increment();
    if (!isShownInNotebook()) return true;
    if (WindowTrack* track = trackWindow_.load())
        if (!track->updateValues(true)) return false;
    return BuiltInPage::updateReadOnly();
}

void NBpageDiagnose::finishReadOnly(bool online) {
    updateTickCounter.increment();
    BuiltInPage::finishReadOnly(online);
    // Only the statistics text shows the element: look for it only while that text is shown.
    const bool textShown = debugOthersWindow_ != nullptr && debugOthersWindow_->IsShown();
    onDebugWindows(textShown ? elementUnderPointer() : nullptr);
}

bool NBpageDiagnose::updateAll(int32_t commErrorCount) {
    updateAllCounter.increment();
    if (WindowTrack* track = trackWindow_.load())
        if (!track->updateValues(true)) return false;
    // The described items (none while the page is left out of the notebook: frozen).
    return BuiltInPage::updateAll(commErrorCount);
}

void NBpageDiagnose::setOnlineControls(bool online) {
    for (WindowAlleRegister* window : {allRegistersWindow_, selectionWindow_})
        if (window != nullptr) window->enableControls(online);
    if (WindowTrack* track = trackWindow_.load()) track->refreshIfOnline(online && !port().isVirtual());
}

void NBpageDiagnose::setScaleChildren(float x, float y) {
    for (WindowAlleRegister* window : {allRegistersWindow_, selectionWindow_})
        if (window != nullptr) window->setScale(x, y);
    if (manualWindow_ != nullptr) manualWindow_->resizeList().apply(x, y, true, false, "WindowManual::setScale");
    if (WindowTrack* track = trackWindow_.load()) track->setScale(x, y);
}

// ---- debug windows ----

const MorvexSettingsGUIElement* NBpageDiagnose::elementUnderPointer() {
    // Found here, on the user-interface thread, from the window under the pointer: the
    // elements of every built-in page's description that own a window.
    wxPoint where;
    wxWindow* window = wxFindWindowAtPointer(where);
    for (; window != nullptr; window = window->GetParent()) {
        for (int which = 0; which < kPageOscilloscope; ++which) {
            for (const auto& element : settings().page(FixedPage(which)).elements)
                if (element->widget.value == window) return element.get();
        }
        if (window->IsTopLevel()) break;
    }
    return nullptr;
}

void NBpageDiagnose::onDebugWindows(const MorvexSettingsGUIElement* element) {
    const bool old = debugWindows_;
    // Looked up by name every tick: a script may have replaced the variable.
    bool on = false;
    getGlobalExpressionItemList().getBool("debugWindows", on);
    debugWindows_ = on;

    if (StateMachineList* machines = machineList()) {
        if (!machines->debugWindows() && debugWindows_) {
            for (size_t i = 0; i < machines->size(); ++i) {
                StateMachineInfo info;
                machines->getInfo(int32_t(i), info, true, true);
            }
        }
        machines->setDebugWindows(debugWindows_);
    }

    if (debugWindows_) openDebugWindows(!old);
    if (old && !debugWindows_) {
        for (DebugGridPair* pair : machineGrids_) pair->windows->show(false);
        if (globalGrids_) globalGrids_->windows->show(false);
        if (internGrids_) internGrids_->windows->show(false);
        if (debugOthersWindow_ != nullptr) debugOthersWindow_->Show(false);
        if (debugController_ != nullptr) debugController_->Show(false);
    }
    if (!debugWindows_) return;

    // The controller's GLOBAL and INTERN buttons leave a mark that is taken here.
    if (globalGrids_) {
        if (debugController_ != nullptr && debugController_->takeGlobalRequest()) globalGrids_->toggle();
        globalGrids_->windows->refresh();
    }
    if (internGrids_) {
        if (debugController_ != nullptr && debugController_->takeInternRequest()) internGrids_->toggle();
        internGrids_->windows->refresh();
    }
    for (DebugGridPair* pair : machineGrids_) pair->windows->refresh();
    const ScaleFactors factors = programScaleFactors();
    if (debugOthersWindow_ != nullptr && debugOthersWindow_->textField() != nullptr && debugOthersWindow_->IsShown()) {
        if (debugOthersWindow_->appliedFactors() != factors) debugOthersWindow_->setScale(factors);
        const bool paused = debugOthersWindow_->pauseBox() != nullptr && debugOthersWindow_->pauseBox()->GetValue();
        if (!paused) {
            // Each cycle's statistics replace the last ones: the window shows the present
            // state and does not grow while the program runs.
            debugOthersWindow_->textField()->setText(debugInfoText(element), true);
        }
    }
    if (debugController_ != nullptr && debugController_->IsShown()) {
        if (debugController_->appliedFactors() != factors) debugController_->setScale(factors);
        debugController_->refresh();
    }
}

void NBpageDiagnose::openDebugWindows(bool first) {
    auto makePair = [this](const std::string& name, int32_t uniqueId, const std::string& variablesTitle,
                           const std::string& functionsTitle, ExpressionListWindows::ListLookup lookup) {
        auto pair = std::make_unique<DebugGridPair>();
        pair->name = name;
        pair->uniqueId = uniqueId;
        pair->windows = std::make_unique<ExpressionListWindows>(this, functionsTitle, variablesTitle, std::move(lookup));
        return pair;
    };
    if (!globalGrids_)
        globalGrids_ = makePair("GLOBAL", -1, "GLOBAL variables", "GLOBAL functions", ExpressionListWindows::globalList());
    if (!internGrids_)
        internGrids_ = makePair("INTERN", -1, "INTERN variables", "INTERN functions", ExpressionListWindows::internList());
    StateMachineList* machines = machineList();
    // Without a machine list there is nothing to control.
    if (debugController_ == nullptr && machines != nullptr) debugController_ = new DialogDebugController(this, *machines);

    // The controller's filter: "NONE" shows no machine, "ALL" every one, a name only that one.
    const std::string selection = debugController_ != nullptr ? debugController_->selection() : std::string();
    const bool none = debugController_ != nullptr && selection == DialogDebugController::kNone;
    const bool all = debugController_ == nullptr || selection == DialogDebugController::kAll;
    std::vector<StateMachineInfo> infos;
    for (size_t i = 0; machines != nullptr && i < machines->size(); ++i) {
        StateMachineInfo info;
        if (machines->getInfo(int32_t(i), info, false, false)) infos.push_back(info);
    }
    auto wanted = [&](const std::string& name) { return !none && (all || name == selection); };
    // Remove pass: a pair whose machine is gone or filtered out is hidden (and kept by name).
    std::vector<DebugGridPair*> kept;
    for (DebugGridPair* pair : machineGrids_) {
        bool exists = false;
        for (const StateMachineInfo& info : infos) exists = exists || info.machineName == pair->name;
        if (exists && wanted(pair->name)) {
            kept.push_back(pair);
        } else {
            pair->windows->show(false);
        }
    }
    machineGrids_ = kept;
    // Add pass: one pair per selected machine, reused by name; a reloaded machine (new id) keeps
    // its pair, which looks its list up by name on every refresh.
    for (const StateMachineInfo& info : infos) {
        DebugGridPair* pair = nullptr;
        for (DebugGridPair* shown : machineGrids_)
            if (shown->name == info.machineName) pair = shown;
        if (pair != nullptr) {
            pair->uniqueId = info.uniqueId;
            continue;
        }
        if (!wanted(info.machineName)) continue;
        auto found = machinePairs_.find(info.machineName);
        if (found == machinePairs_.end()) {
            found = machinePairs_
                        .emplace(info.machineName,
                                 makePair(info.machineName, info.uniqueId, info.machineName + " variables",
                                          info.machineName + " functions ",
                                          ExpressionListWindows::machineList(*machines, info.machineName)))
                        .first;
        } else {
            found->second->windows->show(true);
        }
        found->second->uniqueId = info.uniqueId;
        machineGrids_.push_back(found->second.get());
    }

    if (!first) return;
    for (DebugGridPair* pair : machineGrids_) pair->windows->show(true);
    globalGrids_->windows->show(true);
    internGrids_->windows->show(true);
    if (debugOthersWindow_ == nullptr)
        debugOthersWindow_ = new DialogScrollingTextWidget(this, TranslateString("DEBUG others"), wxSize(600, 200),
                                                           kDebugWindowStyle, true);
    if (debugOthersWindow_->textField() != nullptr) debugOthersWindow_->Show(true);
    if (debugController_ != nullptr) debugController_->Show(true);
    timerTestText_ = runTimerTest();
}

std::string NBpageDiagnose::debugInfoText(const MorvexSettingsGUIElement* element) {
    const DiagnosticStatistics::Counters counters{&updateAllCounter, &updateReadOnlyCounter, &updateTickCounter};
    return diagnosticStatistics().text(timerTestText_, counters, readPortDiagnostics(port()), element,
                                       machineList());
}
