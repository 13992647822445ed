#pragma once
// The Diagnosis page: a column of buttons that open the register windows (all registers or
// the list file's selection, manual read/write, track), the counters of the refresh phases,
// and the developer debug windows that the shared variable "debugWindows" switches: a grid
// pair of variables and functions for the global list, the internal list and each state
// machine the debug controller's filter selects, the debug controller itself, and the
// "DEBUG others" text that every read-only cycle appends its statistics to. The page's
// "GUI=Diagnose" items and its background come from the page base.
//
// Threads: updateReadOnly runs on the refresh worker (it counts and refreshes the track
// window, which reads on the calling thread and posts its texts); everything else on the
// user-interface thread.

#include "pages/DiagnosticText.h"
#include "pages/wx/BuiltInPage.h"
#include "dialogs/wx/ExpressionListWindows.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ButtonActionWidget;
class ButtonWidget;
class DialogDebugController;
class DialogScrollingTextWidget;
class StateMachineList;
class WindowAlleRegister;
class WindowManual;
class WindowTrack;

// The variables and functions windows of one expression list, known by the name of what
// they show (a machine's name, "GLOBAL", "INTERN").
struct DebugGridPair {
    std::string name;
    int32_t uniqueId = -1;  // the machine shown; -1 for the global and internal lists
    std::unique_ptr<ExpressionListWindows> windows;

    bool isShown() const { return windows->isShown(); }
    // Either window shown: both hide; else both show.
    void toggle() { windows->show(!windows->isShown()); }
};

class NBpageDiagnose : public BuiltInPage {
public:
    NBpageDiagnose(wxWindow* parent, const BuiltInPageContext& context);
    ~NBpageDiagnose() override;

    // The state machines for the debug windows and the statistics text; without a provider
    // (the program installs none) the shell's machine list. Tests give their own.
    using MachineListProvider = std::function<StateMachineList*()>;
    static void setMachineListProvider(MachineListProvider provider);

    // ---- refresh hooks ----
    bool updateReadOnly() override;
    void finishReadOnly(bool online) override;
    bool updateAll(int32_t commErrorCount) override;
    void setOnlineControls(bool online) override;
    void setScaleChildren(float x, float y) override;

    // The read-only cycle's tick of the debug windows (the user-interface phase); `element` is
    // the described element under the mouse pointer or none.
    void onDebugWindows(const MorvexSettingsGUIElement* element);
    void openDebugWindows(bool first);
    // The statistics text (also asked for by the Info window).
    std::string debugInfoText(const MorvexSettingsGUIElement* element);

    RateCounter updateTickCounter;
    RateCounter updateAllCounter;
    RateCounter updateReadOnlyCounter;

    WindowAlleRegister* allRegistersWindow() const { return allRegistersWindow_; }
    WindowAlleRegister* selectionWindow() const { return selectionWindow_; }
    WindowManual* manualWindow() const { return manualWindow_; }
    WindowTrack* trackWindow() const { return trackWindow_.load(); }
    const std::vector<ButtonWidget*>& buttons() const { return buttons_; }
    ButtonWidget* button(const std::string& label) const;

    bool debugWindowsOn() const { return debugWindows_; }
    const std::string& timerTestText() const { return timerTestText_; }
    DialogScrollingTextWidget* debugOthersWindow() const { return debugOthersWindow_; }
    DebugGridPair* globalGrids() const { return globalGrids_.get(); }
    DebugGridPair* internGrids() const { return internGrids_.get(); }
    DialogDebugController* debugController() const { return debugController_; }
    // The pairs of the machines the filter selects now.
    const std::vector<DebugGridPair*>& machineGrids() const { return machineGrids_; }

protected:
    void onButton(wxCommandEvent& event) override;

private:
    void createControls() override;
    void showRegisterList(bool allRegisters);
    void closeRegisterList(WindowAlleRegister*& window);
    const MorvexSettingsGUIElement* elementUnderPointer();

    WindowAlleRegister* allRegistersWindow_ = nullptr;
    WindowAlleRegister* selectionWindow_ = nullptr;
    WindowManual* manualWindow_ = nullptr;
    // Read by the refresh worker.
    std::atomic<WindowTrack*> trackWindow_{nullptr};
    std::vector<ButtonWidget*> buttons_;
    std::vector<std::unique_ptr<MorvexSettingsGUIElement>> ownElements_;

    std::string timerTestText_;
    bool debugWindows_ = false;
    DialogScrollingTextWidget* debugOthersWindow_ = nullptr;
    std::unique_ptr<DebugGridPair> globalGrids_;
    std::unique_ptr<DebugGridPair> internGrids_;
    DialogDebugController* debugController_ = nullptr;
    // Every machine pair ever made, by machine name: a pair the filter drops is hidden and
    // kept, so that switching the windows off and on never makes new ones.
    std::map<std::string, std::unique_ptr<DebugGridPair>> machinePairs_;
    std::vector<DebugGridPair*> machineGrids_;
};
