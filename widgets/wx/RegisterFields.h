#pragma once
// The register fields as windows: thin text controls over the headless field logic
// (ReadOnlyField, FieldEditor, WidgetRegisterIO). They show and forward; every decision
// (format, parse, commit, what to show after a write) is made by the logic classes.
//
// Threads: a read-only field's refreshFromRegister runs on the refresh worker. It reads
// through the port (whose operations take the drive-access lock and release it), then
// queues a program event that owns a copy of the reading; only the event's handler on the
// user-interface thread touches the window, and it sets the text only when it changed.

#include "widgets/BinaryLamp.h"
#include "widgets/ElementChanger.h"
#include "widgets/FieldEditor.h"
#include "widgets/ReadOnlyField.h"
#include "widgets/RegisterBinding.h"
#include "widgets/RegisterTexts.h"
#include "widgets/RegisterViews.h"
#include "widgets/WidgetMixins.h"
#include "widgets/wx/UiThread.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class MorvexSettingsGUIElement;
class WidgetLists;
class ZolmarPort;

// The description and unit labels beside a field (none where the layout makes none).
struct FieldLabels {
    wxStaticText* description = nullptr;
    wxStaticText* unit = nullptr;
};

// A control with side labels: the page shows, hides and moves the labels with the control
// and knows them as parts of its element.
class SideLabelled {
public:
    virtual const FieldLabels& labels() const = 0;

protected:
    ~SideLabelled() = default;
};

// Creates the side labels of a field at `field` by the layout (heights taken from the
// field are stored back into it).
FieldLabels createFieldLabels(wxWindow* parent, LabelUnitLayout& layout, const wxRect& field,
                              const RegisterTexts& texts);

// The texts of a field's first register, with the element's own description and tool tip
// when it gives them.
RegisterTexts fieldTexts(const MorvexSettingsGUIElement& element);
RegisterTexts fieldTexts(const MorvexSettingsGUIElement& element, const Regid& regid);

// A field whose first regid now names another register (its index follows a shared
// variable) shows that register's description, unit and tool tip. User-interface thread.
void followFieldTexts(wxWindow* field, const MorvexSettingsGUIElement& element, const Regid& regid,
                      RegisterTexts& texts, const FieldLabels& labels, ZolmarPort& port);

// A read-only field of one register, or of up to six through the element's "format" text.
class ReadOnlyText : public ElementChanger, public wxTextCtrl, public WidgetKiller, public ExpressionItemListIndex,
                     public WidgetCommonRegidList, public SideLabelled {
public:
    // `lists` (may be none: else the page's, which dies with its fields) receives the field.
    ReadOnlyText(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element, WidgetLists* lists = nullptr);
    // For pages built in code: the tool tip (already translated) and the bit selection are
    // given here instead of read from the element; `bits` (may be none) outlives the field.
    ReadOnlyText(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element, const std::string& toolTip,
                 const BitField* bits, WidgetLists* lists = nullptr);
    ~ReadOnlyText() override;

    // Refresh worker (or any thread): reads and hands the reading to the user-interface
    // thread, which shows it (at once when called there). False when a read failed; true for
    // a killed or unbound field without reading.
    bool refreshFromRegister();
    // User-interface thread: reads and shows at once.
    bool refreshNow();
    // User-interface thread: shows the value a notice carries for the field's register;
    // without one (a field of several registers) the next read-only cycle shows it.
    void followNotice(const RegisterWrittenNotice& notice);
    // User-interface thread: shows the last reading again, after its format changed.
    void showAgain();
    // The field's shown value is computed from `regid`'s value too (a divisor): `apply` takes
    // the register's proven value (widgets/RegisterViews.h) into the field's format. Until
    // every such register has one, the field shows its register placeholder. Construction.
    void dependOn(const Regid& regid, RegisterDependencies::Apply apply);
    // User-interface thread, without a drive: a field whose condition does not use the
    // register's value (x) shows the condition's result. False when there is none.
    bool refreshFromExpression();
    // Regids indexed by a shared variable follow it (the field's reading and its notices
    // alike); true when an index changed. User-interface phase only.
    bool refreshRegidIndexes();
    // The text shown; set only when it differs (no flicker, no text event).
    void showText(const std::string& text);
    std::string shownText() const { return shown_; }

    const RegisterTexts& texts() const { return texts_; }
    const FieldLabels& labels() const override { return labels_; }
    MorvexSettingsGUIElement& element() { return element_; }
    // The field's value format (a page changes its divisor). User-interface thread, between
    // refresh cycles.
    RegisterValueFormat* valueFormat() const { return format_.get(); }
    // How many times the control's text was actually set.
    int32_t textSets() const { return textSets_; }

    // The units system the field's units were last resolved for (-2: not yet); forgetting
    // makes the next display resolve them again. User-interface thread.
    int32_t unitsKey() const { return unitsCache_.key(); }
    void forgetUnits() { unitsCache_.invalidate(); }

protected:
    void kill() override;

private:
    void showReading(const ReadOnlyField::Reading& reading);
    void resolveUnits();
    std::string withUnit(const std::string& text) const;

    ZolmarPort& port_;
    MorvexSettingsGUIElement& element_;
    std::unique_ptr<RegisterValueFormat> format_;
    std::optional<FieldFormatText> formatText_;
    RegisterUnitsCache unitsCache_;
    const MorvexSettingsUnits* units_ = nullptr;
    RegisterTexts texts_;
    std::unique_ptr<ReadOnlyField> field_;
    FieldLabels labels_;
    WidgetLists* lists_;
    std::optional<ReadOnlyField::Reading> lastReading_;
    RegisterDependencies dependencies_;
    std::string shown_;
    int32_t textSets_ = 0;
    WindowHandOff handOff_{this};  // readings of a field that is gone are dropped
    RegisterBinding binding_{handOff_, [this] { return regids(); }};
};

// "infoBinary": a fixed label whose look shows one bit of a register ("infoBinaryOn" lit,
// "infoBinaryOff" not), refreshed like the read-only fields.
class ReadOnlyBinaryText : public ElementChanger, public wxStaticText, public WidgetKiller, public WidgetCommonRegid {
public:
    // `lists` (may be none: the process-wide lists) receives the control.
    ReadOnlyBinaryText(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element,
                       WidgetLists* lists = nullptr);
    ~ReadOnlyBinaryText() override;
    // Refresh worker (or any thread): reads the register and hands its value to the
    // user-interface thread. False when the read failed; true without reading when killed or
    // unbound.
    bool refreshFromRegister() override;
    bool lit() const { return lamp_.lit(); }
    MorvexSettingsGUIElement& element() { return element_; }

protected:
    void kill() override { Show(false); }

private:
    void onValue(wxCommandEvent& event);
    void showValue(int32_t value);

    ZolmarPort& port_;
    MorvexSettingsGUIElement& element_;
    BinaryLamp lamp_;
    WindowHandOff handOff_{this};
    RegisterBinding binding_{handOff_, [this] { return regidList(regid_); }};
};

// The editable text fields. One class does the window work of both kinds; the two named
// kinds below differ only in what their editor reads and writes.
class EditableRegisterField : public ElementChanger, public wxTextCtrl, public WidgetKiller, public SideLabelled {
public:
    ~EditableRegisterField() override;

    // Reads the registers and shows them; false when reading failed. User-interface thread.
    bool refreshFromRegister();
    // How the field reads and shows its register instead (a page that shows it scaled).
    void setReread(std::function<bool()> reread) { reread_ = std::move(reread); }
    // The text the field shows for its register's number, where a page shows it scaled by
    // another register's value; a notice's value is shown through it.
    void setValueDisplay(std::function<std::string(int32_t number)> display) { valueDisplay_ = std::move(display); }
    // The field's shown value and its write are computed from `regid`'s value too (a divisor
    // from 0x7C, a speed scale from 0xCE): `apply` (may be none) takes the register's proven
    // value (widgets/RegisterViews.h) into the field's format before the field shows or
    // composes with it. Until every such register has a value the field shows its register
    // placeholder, and a write waits until the drive worker has read them; it shows again at
    // each change of one. Construction.
    void dependOn(const Regid& regid, RegisterDependencies::Apply apply = {});
    // `then` once every register the field depends on has a proven value (at once, or after
    // the drive worker read them); `failed` when one could not be read. Both are dropped when
    // the field has gone. For a page that composes the field's write itself.
    void whenValuesProven(std::function<void()> then, std::function<void()> failed = {});
    // Shows a number of the field's register (a page's own read-back) as a reading of it.
    void showNumber(int32_t number);
    // Whether the field shows a value: every register it depends on has one.
    bool valuesProven() const { return dependencies_.proven(); }
    // The one way a write made elsewhere reaches the field (another control, a script, a
    // load, the step generator), user-interface thread: it shows the value the notice
    // carries, never asking the drive; a value that a later write replaced is dropped, and
    // a field the user is typing into keeps the typed text until it is committed. A notice
    // without the value of each of its registers has them read on the drive worker.
    void followNotice(const RegisterWrittenNotice& notice);
    // Reads the registers on the drive worker and shows them as a refresh would (a field
    // the user is typing into keeps the typed text).
    void refreshOnDriveWorker();
    // Refresh worker: reads and hands the text to the user-interface thread, which leaves a
    // field alone that the user is editing (its text differs from the last shown one). False
    // when reading failed.
    bool refreshFromRegisterAsync();
    // The same read in two halves, for a page that prepares the field's format or value
    // display on the user-interface thread first (a divisor, a base, a speed scale): the
    // reading without its text on the drive worker (false when it failed; none for a field
    // that reads nothing), and showing it, as refreshFromRegisterAsync's hand-over would, on
    // the user-interface thread.
    struct Reading {
        ReadingStamp stamp;
        std::vector<RegisterReading> readings;
        uint64_t epoch = 0;  // RegisterViews::epoch() before the read
    };
    bool readForLater(std::optional<Reading>& reading);
    void showReading(const Reading& reading);
    // Writes the control's text: what decides the write (the offline check, parsing, the
    // register's range and the boxes that refuse an entry) at once, the drive's part on the
    // drive worker, then on this thread the read-back text (or after a failure the drive's
    // value and the focus) and `then` with the result; both are dropped when the field has
    // gone. The field shows the typed text and is writing meanwhile. Returns the result when
    // it was known at once (also without a worker, when everything ran in place): 2 nothing to
    // write, 1 written, 0 failed (the user was told); else 3 (pending).
    int writeToDrive(bool checkChanged, std::function<void(int)> then = {});
    bool canCommit(bool checkChanged) const;
    // Shows a text and remembers it as the last shown one.
    void setValueText(const std::string& text);
    std::string controlText() const;

    // The page's commit after a write: the notice when the port recorded the field's last
    // write; the notice is a copy for the caller to send. commitEditableField writes first.
    std::optional<RegisterWrittenNotice> commit(bool checkChanged);
    // Enter or a focus-loss commit within 0.25 s of this field gaining the focus belongs to
    // the focus change: true once, and the event is ignored; never when the user typed a new
    // text into the field.
    bool ignoreAfterFocusChange();
    // Whether the user changed the field's text since it was last shown (and not committed it).
    bool typedInto() const;

    FieldEditor& editor() { return editor_; }
    // After the index of its regid changed: the side labels and the tool tip follow the
    // register the field edits now. User-interface thread.
    void followRegisterTexts();
    const RegisterTexts& texts() const { return texts_; }
    const FieldLabels& labels() const override { return labels_; }
    MorvexSettingsGUIElement& element() { return element_; }

    // The units system the field's units were last resolved for (-2: not yet); forgetting
    // makes the next refresh or write resolve them again. User-interface thread.
    int32_t unitsKey() const;
    void forgetUnits();

    // The clock of the 0.25 s rule (seconds); tests set their own, nullptr restores the
    // program clock.
    static void setClock(std::function<double()> clock);
    // Seconds on that clock.
    static double clock();

protected:
    // A plain field (the field of a label-text-unit group) has no register texts, side
    // labels or tool tip, and no line in the page's dumps; it owns its element.
    enum class Dress { Full, Plain };
    EditableRegisterField(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element, FieldEditor::Kind kind,
                          std::unique_ptr<RegisterValueFormat> format, Dress dress = Dress::Full);
    // Resolves the units for the selected units system when the cache does not hold them.
    void resolveUnits();
    void resolveUnitsLocked();
    void kill() override;
    virtual const ReadWriteText* asText() const { return nullptr; }
    virtual const ReadWriteTextChars* asChars() const { return nullptr; }

    ZolmarPort& port_;
    MorvexSettingsGUIElement& element_;
    std::unique_ptr<RegisterValueFormat> format_;
    std::optional<FieldFormatText> formatText_;
    RegisterUnitsCache unitsCache_;
    RegisterTexts texts_;
    FieldEditor editor_;
    FieldLabels labels_;
    FocusCommitGate focusGate_;
    WidgetLists* lists_ = nullptr;
    std::unique_ptr<MorvexSettingsGUIElement> ownElement_;  // a plain field's element
    // The units cache and the units the editor formats with: a worker refresh resolves and
    // uses them while the user-interface thread may forget or resolve them again.
    mutable std::mutex unitsMutex_;

private:
    static FieldRegisters registersOf(ZolmarPort& port, MorvexSettingsGUIElement& element, RegisterValueFormat* format,
                                      std::optional<FieldFormatText>& formatText);
    void onKillFocus(wxFocusEvent& event);
    void onSetFocus(wxFocusEvent& event);
    // `epoch`: RegisterViews::epoch() before the read.
    void showReadText(const std::string& text, const ReadingStamp& stamp, uint64_t epoch);
    // The same for readings whose text is made here (a field that depends on other registers).
    // Whether the readings were shown (still current).
    bool showReadings(const std::vector<RegisterReading>& readings, const ReadingStamp& stamp, uint64_t epoch);
    // Shows the last readings again, in the values of the registers it depends on, unless the
    // user is typing into the field or it is being written.
    void showLastReadings();
    // writeToDrive of a text taken before a wait.
    int writeText(const std::string& typed, bool checkChanged, std::function<void(int)> then);
    // The text the field shows for readings of its registers (through the page's value
    // display where it has one). User-interface thread.
    std::string textOfReadings(const std::vector<RegisterReading>& readings);

    std::function<bool()> reread_;
    std::function<std::string(int32_t)> valueDisplay_;
    RegisterDependencies dependencies_;
    std::optional<std::vector<RegisterReading>> lastReadings_;  // what the field shows
    int waitingForValues_ = 0;  // writes that wait for the values they are composed from
    WindowHandOff handOff_{this};
    RegisterBinding binding_{handOff_, [this] { return editor_.registers().regids; }};
    // Whether the field shows a proven value; the cycles ask it again until it does.
    RegisterViews::Shown showing_;
};

// "editWrite" and "editWriteRead": a number field of one register (bits, scaling, units)
// or of up to six registers through the element's "format" text.
class ReadWriteText : public EditableRegisterField, public WidgetCommonRegidList {
public:
    ReadWriteText(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element, WidgetLists* lists = nullptr);
    // The field of a label-text-unit group: one register in decimal at the given place,
    // without register texts, side labels or dump line (the group makes its own labels).
    ReadWriteText(wxWindow* parent, ZolmarPort& port, const Regid& regid, const wxPoint& position, const wxSize& size,
                  WidgetLists* lists = nullptr);
    ~ReadWriteText() override;
    // Steps the shown value by whole units of its last decimal place and writes it as
    // writeToDrive does (`then` after the write); false when it cannot be stepped or the
    // write failed at once.
    bool incrementValue(int32_t steps, std::function<void(int)> then = {});
    // The display kind (decimal or one of the hexadecimal kinds) the field shows and reads its
    // text in; the next refresh shows the register in it. User-interface thread, while no
    // worker reads the field.
    void setDisplayKind(int32_t kind);
    int32_t displayKind() const;

protected:
    const ReadWriteText* asText() const override { return this; }
};

// "editWrite" of sub-kind "ASCII": up to four characters packed into one register.
class ReadWriteTextChars : public EditableRegisterField {
public:
    // `lists` (may be none) receives the field; it is also listed process-wide.
    ReadWriteTextChars(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element,
                       WidgetLists* lists = nullptr);
    ~ReadWriteTextChars() override;

protected:
    const ReadWriteTextChars* asChars() const override { return this; }
};

// The editable field of `lists` (then of `global`, when given) that is the event's object.
EditableRegisterField* findEditableFieldOfEvent(const wxEvent& event, const WidgetLists& lists,
                                                const WidgetLists* global);

// Same-register follow-up on the user-interface thread: every other field of the lists that
// shows a written register reads it again. Each returns how many it refreshed; a frozen
// page is the caller's to skip.
int32_t refreshReadWriteTextsOfRegister(const WidgetLists& lists, const RegisterWrittenNotice& notice);
int32_t refreshReadWriteTextCharsOfRegister(const WidgetLists& lists, const RegisterWrittenNotice& notice);
int32_t refreshReadOnlyTextsOfRegister(const WidgetLists& lists, const RegisterWrittenNotice& notice);
