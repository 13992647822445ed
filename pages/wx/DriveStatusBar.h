#pragma once
// The strip on the left of the main window: the drive's speed and current as numbers, raw
// values and gauges, the LED groups of its description, the warnings and errors of the error
// word with the connection state, "Clear errors", and the Test box that drives the motor for
// commissioning. It is no notebook page: the status-bar cycle refreshes it while online.
//
// Threads: updateStatus runs on the status-bar cycle's worker (and inside updateAll, on
// whichever thread runs the full refresh). It only reads through the port and hands one
// StatusReading per cycle to the user-interface thread, where showStatus changes the windows,
// and only those whose text or pixels changed.

#include "pages/DriveStatusTexts.h"
#include "pages/TestBoxMotion.h"
#include "pages/wx/BuiltInPage.h"
#include "widgets/RegisterTexts.h"
#include "widgets/WindowMotions.h"
#include "widgets/wx/UiThread.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <vector>

class GaugeWidget;
class GaugeWithBar;
class MorvexSettingsGUIElement;

// What one status cycle read; each part is shown when present. The LED groups hand their
// readings over themselves.
struct StatusReading {
    struct Errors {
        uint32_t word = 0;
        std::string connectionText;
    };
    std::optional<Errors> errors;
    std::optional<int32_t> speed;
    std::optional<int32_t> current;
    bool described = false;  // the described items read their registers
};

class DriveStatusBar : public BuiltInPage, public WindowMotion {
public:
    static constexpr int32_t kSpeedRegister = 0xa8;
    static constexpr int32_t kCurrentRegister = 0x5f;
    static constexpr int32_t kPositionRegister = 0x6e;

    // `fixedSize`: the size is the settings' and the bar keeps it; else the bar fits its
    // contents (at least `size`).
    DriveStatusBar(wxWindow* parent, const BuiltInPageContext& context, const wxSize& size, bool fixedSize);
    ~DriveStatusBar() override;

    bool updateAll(int32_t commErrorCount) override;
    bool updateStatus(int32_t commErrorCount) override;
    void onRegisterWritten(const RegisterWrittenNotice& notice) override;
    bool refreshUnits(int32_t unitsMode) override;
    void setOnlineControls(bool online) override;
    // The bar's own size follows its windows' scale.
    void setScaleChildren(float x, float y) override;

    // The user-interface phase of a status cycle.
    void showStatus(const StatusReading& reading);

    // ---- the Test box ----
    struct TestType {
        FeedbackTestType type;
        UnitsCache units;
    };
    // Adds a type from its text form; false (nothing added) without a register or, with a
    // drop-down, without a name.
    bool addTestType(const std::string& text, wxComboBox* box);
    const TestType* selectedTestType() const;
    // Selects the entry named like the translation of "Speed", else the first one, so that
    // the drop-down always names a register.
    void selectSpeedTest();
    void applyTestUnits();
    // Sets every register that the Test box's "+" or "-" set moving back to 0, on the drive
    // worker's short lane (the caller does not wait); a close and every modal box do it.
    void stopMotion() override;
    void applyPositionUnits();
    // The number entered (not yet checked against the register: see testValueToWrite).
    bool checkTestValue(const std::string& text, int64_t& value, TestType& type);
    bool checkPositionValue(const std::string& text, int64_t& value, const Regid& regid);

    // The windows, for the main window's tests and screenshots.
    wxStaticText* speedText() const { return speedText_; }
    wxStaticText* speedRawText() const { return speedRaw_; }
    GaugeWithBar* speedGauge() const { return speedGauge_; }
    wxStaticText* currentText() const { return currentText_; }
    wxStaticText* currentRawText() const { return currentRaw_; }
    GaugeWidget* currentGauge() const { return currentGauge_; }
    wxTextCtrl* warningsBox() const { return warnings_; }
    wxTextCtrl* errorsBox() const { return errors_; }
    wxButton* clearErrorsButton() const { return clearErrors_; }
    wxComboBox* testTypeBox() const { return testType_; }
    wxTextCtrl* testValueEntry() const { return testValue_; }
    wxStaticText* testUnitsLabel() const { return testUnits_; }
    wxTextCtrl* positionEntry() const { return position_; }
    wxStaticText* positionUnitsLabel() const { return positionUnits_; }
    wxButton* testButton(char which) const;  // '+', 'O', '-', 'D' (Dest), 'P' (P.), 'C' (Calib)
    const std::vector<TestType>& testTypes() const { return testTypes_; }
    int32_t speedScale() const { return speedScale_.load(); }
    // Repaint requests of the bar's windows so far (text changes, gauges and LEDs).
    int32_t repaints() const;

private:
    // The drop-down's selection as an index of the types, -1 for none.
    int32_t selectedIndex() const;
    // Dest and Calib: selectSpeedTest, and the speed type's units when it was not selected.
    void returnToSpeedTest();
    TestType* selectedType();
    const MorvexSettingsUnits* unitsOf(TestType& test);
    // Sets aside, for each widget of the bar, the first description element of its kind and
    // name not yet taken.
    void reserveOverrides();
    // The element set aside for that kind and name: taken now (written to the dumps).
    MorvexSettingsGUIElement* takeOverride(int32_t kind, const std::string& name);
    // Applies an override's size (where given), style keywords and look to a new window.
    wxSize overrideSize(const MorvexSettingsGUIElement* element, const wxSize& size) const;
    long overrideStyle(const MorvexSettingsGUIElement* element, long style) const;
    // `placeable`: the override's position places the window when the bar has a fixed size.
    void applyOverrideLook(const MorvexSettingsGUIElement* element, wxWindow* window, bool placeable = true);
    wxWindow* overrideWindow(const std::string& name) const;
    void applyOverridePositions();

    wxSizer* buildSpeedBox();
    wxSizer* buildCurrentBox();
    wxSizer* buildMeterBox(const std::string& title, const std::string& valueCaption, wxStaticText*& valueText,
                           wxStaticText*& rawText, const std::string& gaugeCaption,
                           const std::function<GaugeWidget*(const wxSize&)>& makeGauge);
    wxWindow* buildLedGroups();
    wxSizer* buildMessageBox(const char* title, wxTextCtrl*& box);
    wxSizer* buildTestBox();
    void buildTestTypes();
    // Looks the units of every test type up again (units system or firmware changed).
    void resolveTestUnits();
    // After a full refresh: a firmware other than the one the units were looked up for
    // resolves them again and applies them to the entries.
    void followFirmware();
    wxButton* addButton(wxSizer* row, const char* label, const char* overrideName, const wxSize& size,
                        const char* toolTip);
    wxTextCtrl* addEntry(wxSizer* row, const char* overrideName, const char* initial, const char* toolTip,
                         wxStaticText*& unitsLabel);

    bool postConnectionState(uint32_t count, StatusReading& reading);
    void handOver(const StatusReading& reading);
    void setBoxText(wxTextCtrl* box, std::string& shown, const std::string& text);
    bool setTextIfChanged(wxStaticText* label, const std::string& text);
    void setSpeedMarker(int32_t marker);
    // The drive's values as before any reading: numbers "-", gauges empty, no LED lit, no
    // warning or error of its error word.
    void showNoDriveValues();
    // Hands the Test box's write to the drive worker without waiting for it (an EEPROM store may
    // keep the drive for seconds; the writes go out after it, in the order clicked). `written`
    // runs on this thread once the drive took the value.
    void writeTestRegister(const Regid& regid, int32_t value, std::function<void()> written = {});
    // The Test box's halt for the close's guard follows what it keeps moving.
    void updateTestHalt();
    void onButton(wxCommandEvent& event) override;
    void onTestTypeSelected(wxCommandEvent& event);
    void paintBar(wxPaintEvent& event);

    static constexpr const char* kNoValueText = " -";
    static constexpr const char* kNoRawText = " -\n -";

    WindowHandOff handOff_{this};
    LastPostedErrors lastPosted_;
    // Read by the full refresh (either thread), used by the user-interface phase.
    std::atomic<int32_t> speedScale_{0};
    std::atomic<int32_t> deviceCurrent_{0};
    std::atomic<int32_t> currentAt200_{0};

    uint32_t errorWord_ = 0;
    std::string connectionText_;
    std::string warningsShown_, errorsShown_;
    int32_t textRepaints_ = 0;
    wxSize designedSize_;  // the bar's size at scale 1

    wxStaticText* speedText_ = nullptr;
    wxStaticText* speedRaw_ = nullptr;
    GaugeWithBar* speedGauge_ = nullptr;
    wxStaticText* currentText_ = nullptr;
    wxStaticText* currentRaw_ = nullptr;
    GaugeWidget* currentGauge_ = nullptr;
    wxWindow* ledPanel_ = nullptr;
    wxTextCtrl* warnings_ = nullptr;
    wxTextCtrl* errors_ = nullptr;
    wxButton* clearErrors_ = nullptr;
    wxComboBox* testType_ = nullptr;
    wxTextCtrl* testValue_ = nullptr;
    wxStaticText* testUnits_ = nullptr;
    wxButton* plus_ = nullptr;
    wxButton* stop_ = nullptr;
    wxButton* minus_ = nullptr;
    wxTextCtrl* position_ = nullptr;
    wxStaticText* positionUnits_ = nullptr;
    wxButton* dest_ = nullptr;
    wxButton* preset_ = nullptr;
    wxButton* calib_ = nullptr;

    std::vector<MorvexSettingsGUIElement*> reserved_;
    // The windows of overrides that give a position, in creation order.
    std::vector<std::pair<const MorvexSettingsGUIElement*, wxWindow*>> placed_;
    std::vector<std::pair<wxWindow*, wxWindow*>> messageFrames_;  // message text, its box
    std::vector<std::pair<wxWindow*, wxWindow*>> unitsLabels_;    // entry, its units label
    // The pictures of the described elements the bar paints (not those of its LED groups).
    std::vector<std::pair<const MorvexSettingsGUIElement*, const wxBitmap*>> pictures_;
    std::vector<TestType> testTypes_;
    TestBoxMotion testMotion_;
    MotionHalt testHalt_;  // set while the Test box keeps a register moving
    WindowMotionRegistration motionRegistration_{*this};
    static constexpr int32_t kUnitsUnresolved = -1;
    int32_t unitsFirmware_ = kUnitsUnresolved;  // user-interface thread
    UnitsCache positionUnitsCache_;
};
