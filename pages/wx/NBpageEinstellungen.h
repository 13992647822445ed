#pragma once
// The Settings page: the drive's parameter set in fixed groups (motor, feedback, servo, the
// servo command with its two analog inputs, current, FU start/stop, speed and position),
// every field bound to one register at a fixed place, and the buttons for register files,
// printing, mail, the three EEPROM banks and stepping the selected field.
//
// Beside the plain fields: the reference speeds 0x76/0x77 are shown and entered in speed
// units scaled by 0xCE; 0x72 is divided by the value of 0x7C; the 0xC4/0xC5 percent fields
// drive two displays of the current computed from 0xC6; and bit 0 of 0x40 (the power stage
// is enabled) disables the buttons that change the drive's parameter set.
//
// An EEPROM command keeps the drive silent for 2 s: it runs on a worker that holds the
// drive-access lock for the whole wait, while the page shows the busy cursor and its buttons
// are disabled; the result comes back to the user-interface thread through the page's
// hand-off, so the window never freezes.
//
// The page follows the page base's construction and hooks: the items of its "GUI=Settings"
// block lie below and on top of the own fields over the picture "settings-page", are read by
// the same cycles, and take part in the selection, stepping and field events after the own
// fields.

#include "pages/ScaledSpeed.h"
#include "pages/SettingsPageFields.h"
#include "pages/wx/BuiltInPage.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/UiThread.h"

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ButtonWidget;
class ComboBoxWidget;
class EditableRegisterField;
class MorvexSettingsGUIElement;
class ReadOnlyText;
class ReadWriteBinary;
class ReadWriteText;
class ReadWriteTextChars;
class StaticTextWidget;
class wxCommandEvent;
class wxChildFocusEvent;

// Posted by the read-only cycle: the integer is 1 while the drive is enabled.
wxDECLARE_EVENT(EVT_SETTINGS_DRIVE_ENABLED, wxCommandEvent);
// Posted by a focus change onto a display: the selection goes back to the selected field.
wxDECLARE_EVENT(EVT_SETTINGS_RESTORE_SELECTION, wxCommandEvent);

class NBpageEinstellungen : public BuiltInPage {
public:
    NBpageEinstellungen(wxWindow* parent, const BuiltInPageContext& context);
    ~NBpageEinstellungen() override;

    // ---- refresh hooks (the page base's, extended) ----
    // Worker of the read-only cycle: posts the drive's enable state and reads the read-only
    // fields, then the base reads the described items; the editable fields are left alone.
    bool updateReadOnly() override;
    // The full refresh: the speed scale and device current, the page's read-only fields, then
    // every own field and the described items. On a worker the fields read and queue;
    // finishUpdateAll shows the rest.
    bool updateAll(int32_t commErrorCount) override;
    void finishUpdateAll() override;
    // The page's own fields of the written register (the scaled speeds in their units), its
    // follow-ups (currents, divisor, name, speed scale), then the described items.
    void onRegisterWritten(const RegisterWrittenNotice& notice) override;
    void setOnlineControls(bool online) override;

    // ---- page operations ----
    void refocus() override;
    bool stepSelected(int32_t step, bool focusRequired, bool enabled, bool flag) override;
    void ensureSelection() override;

    // Starts the EEPROM command (register 0x83 reads bank `bank` into the drive, 0x84 saves
    // into it); false when refused (offline: the message is shown; a command still running).
    bool readEeprom(int32_t bank);
    bool writeEeprom(int32_t bank);
    bool eepromRunning() const { return eepromRunning_.load(); }
    void enableButtons(bool on);

    // ---- for the window tests ----
    ButtonWidget* button(SettingsButton which) const { return buttons_[size_t(which)]; }
    // The window made for row `index` of kSettingsFields (a binary's anchor, a title's text).
    wxWindow* widgetOfRow(size_t index) const { return rows_[index]; }
    ReadWriteText* textField(int32_t regid) const;
    ReadOnlyText* ampsDisplay(bool c4) const { return c4 ? ampsC4_ : ampsC5_; }
    ReadWriteTextChars* nameField() const { return nameField_; }
    int32_t speedScale() const;
    int32_t deviceCurrent() const { return deviceCurrent_; }
    bool mailAvailable() const { return mapiAvailable_; }
    // A scaled speed field's entry (the Enter of the field): writes it on the drive worker and
    // then shows the value.
    void checkTypedValue(ReadWriteText* field);

protected:
    // User-interface thread: every own field reads and shows its register (the scaled speeds
    // scaled, 0x72 with its divisor), then the currents, the bit pairs and drop-downs.
    bool refreshOwnFields() override;
    // Drive worker, full refresh: the own fields read and queue what they show (the scaled
    // speeds and 0x7C for finishUpdateAll).
    bool readOwnFields() override;
    // Own buttons first, then the bit pairs of the own lists and the described items.
    void onButton(wxCommandEvent& event) override;

private:
    void createControls() override;
    void build();
    MorvexSettingsGUIElement& newElement();
    void createRow(size_t index);
    void createButtons();

    // The status register's enable bit (posted) and the own read-only fields.
    bool readOnlyCycle();
    std::string showScaledValue(ReadWriteText* field);
    // Shows a scaled field's register number (none: the text it showed last); returns the text
    // shown for a number, else "".
    std::string showScaledNumber(ReadWriteText* field, std::optional<int32_t> value);
    // Writes a scaled field's raw value on the drive worker, then shows the read-back, warns
    // (when asked) of a value the drive kept otherwise and tells the other controls.
    void writeScaled(ReadWriteText* field, const ScaledEntry& entry, const std::string& typed, bool warnKept);
    // A scaled speed field's entry in the drive's scale, once 0xCE has a proven value.
    void composeScaled(ReadWriteText* field, const std::string& typed);
    void showAmps(bool c4);
    // The 0x76 or 0x77 field (shown and entered in speed units).
    ReadWriteText* scaledField(const wxWindow* window) const;
    bool isScaled(const wxWindow* window) const { return scaledField(window) != nullptr; }

    // Field events of the own fields and the described items (the base's rule, with the
    // scaled speeds, the name field, unbound fields and the currents of this page).
    void onFieldEvent(wxCommandEvent& event, bool onlyIfChanged);
    void onComboSelected(wxCommandEvent& event);
    void onChildFocus(wxChildFocusEvent& event);
    void applyDriveEnabled(wxCommandEvent& event);

    bool startEeprom(int32_t regid, int32_t bank);
    void finishEeprom(int32_t regid, bool ok);
    void refuseOffline();
    void enableButtonsAfterCommand();

    std::deque<std::unique_ptr<MorvexSettingsGUIElement>> elements_;  // the widgets keep references
    std::vector<std::unique_ptr<StaticTextWidget>> titles_;
    std::array<wxWindow*, kSettingsFieldCount> rows_{};
    std::array<ButtonWidget*, kSettingsButtons.size()> buttons_{};

    ReadWriteText* defaultField_ = nullptr;  // 0x59
    ReadWriteTextChars* nameField_ = nullptr;
    ComboBoxWidget* servoCommand_ = nullptr;
    ReadWriteText* percentC4_ = nullptr;
    ReadWriteText* percentC5_ = nullptr;
    ReadOnlyText* ampsC4_ = nullptr;
    ReadOnlyText* ampsC5_ = nullptr;
    ReadWriteText* scaled76_ = nullptr;
    ReadWriteText* scaled77_ = nullptr;
    ReadWriteText* divisorField_ = nullptr;  // 0x72
    ReadWriteText* divisorSource_ = nullptr;  // 0x7C

    // User-interface thread only: the device current. The speed scale (0xCE) and the 0x72
    // field's divisor (0x7C) are their registers' views (widgets/RegisterViews.h).
    int32_t deviceCurrent_ = 0;
    // The scaled fields whose write is on its way, with the text of the value written: the
    // focus loss after an Enter writes it no second time, and a step steps on from it.
    std::map<const wxWindow*, std::string> scaledWriting_;
    // What a full refresh on a worker read for the user-interface phase.
    struct WorkerReading {
        std::optional<ViewReading> speedScale;
        std::optional<int32_t> deviceCurrent;
        std::map<ReadWriteText*, EditableRegisterField::Reading> scaled;  // shown in speed units
        std::optional<ViewReading> divisor;
        std::optional<EditableRegisterField::Reading> divided;  // the divisor field's
    };
    std::mutex workerMutex_;
    WorkerReading workerReading_;

    bool mapiAvailable_ = false;
    bool write2Shown_ = false;
    bool online_ = false;

    std::atomic<bool> eepromRunning_{false};
    WindowHandOff handOff_{this};
};
