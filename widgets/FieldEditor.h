#pragma once
// What an editable register field decides without its window: when a text may be
// committed, writing it (offline, refused, failed or kept by the drive), the text the
// control shows afterwards, when focus loss asks the page to commit, the 0.25 s rule for
// Enter after a focus change, and the register-written notice that lets every other field
// bound to the same register follow. The window passes the control's text in and sets the
// text that comes back only when it differs, so an unchanged value never flickers.

#include "widgets/WidgetRegisterIO.h"

#include "drive/Regid.h"
#include "drive/RegidTextList.h"
#include "drive/RegisterWriteWatch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class RegistersInfo;
class ZolmarPort;
class ReadWriteText;
class ReadWriteTextChars;

inline constexpr const char* kNotOnlineText = "Drive is not online!";
inline constexpr const char* kNotImplementedText = "Noch nicht implementiert!";
// Register 248 names the axis: its notice also changes the axis text of the status line.
inline constexpr int32_t kAxisRegister = 0xF8;

// One successful write, for the pages to show it in the other controls of its registers.
// The writers are identities only (compared, never used), so no toolkit type is needed.
struct RegisterWrittenNotice {
    const ReadWriteText* writerTextField = nullptr;
    RegidList regids;
    const void* writerWidget = nullptr;
    const ReadWriteTextChars* writerCharsField = nullptr;
    // What a read of each written register gives now (whole registers), with the serial of
    // the write the drive took: every display of the register follows with this value and
    // none asks the drive; a display that showed a later write already keeps it.
    std::vector<TakenWrite> values;

    // The value of `regid`'s whole register, or null when the notice has none.
    const TakenWrite* valueOf(const Regid& regid) const;
    // The same while it is still the register's last write the drive took: a later write
    // has its own notice, and a display never goes back to the value before it.
    const TakenWrite* currentValueOf(const Regid& regid) const;
    // What a read of `regid` (a half from its whole register, narrowed to `bits`) gives
    // after the write, without the drive; none when the notice does not carry the value or a
    // later write replaced it.
    std::optional<RegisterReading> readingOf(const Regid& regid, const RegistersInfo& info,
                                             const BitField* bits = nullptr) const;
    // `regid`'s number as a read of it gives it, likewise.
    std::optional<int32_t> numberOf(const Regid& regid, const RegistersInfo& info) const;
};

// The notice's values of its registers from the ledger of the writes the drive took (the
// last write of each register, which the write behind the notice was or came before).
void addTakenValues(RegisterWrittenNotice& notice);

// Which controls follow a notice (halves match their whole register, not each other).
// Text fields of several registers: any of theirs against any written one.
bool textFieldFollows(const RegidList& fieldRegids, const RegisterWrittenNotice& notice);
// Controls of one register (bit buttons, LEDs, drop-downs, buttons, read-only fields).
bool singleRegisterFollows(const Regid& regid, const RegisterWrittenNotice& notice);
// Every control of one register in `controls` that follows the notice, except the one that
// wrote it, shows what the notice carries (its followNotice); returns how many did.
template <typename Control>
int32_t followNoticeInEach(const std::vector<Control*>& controls, const RegisterWrittenNotice& notice) {
    int32_t followed = 0;
    for (Control* control : controls) {
        if (static_cast<const void*>(control) == notice.writerWidget || !singleRegisterFollows(control->regid(), notice))
            continue;
        control->followNotice(notice);
        ++followed;
    }
    return followed;
}

// The notice of a write by a control of one register (bit buttons, drop-downs, LEDs), with
// the register's value: none for the regid 0. A notice crosses threads as a copy.
std::optional<RegisterWrittenNotice> noticeOfWrite(const Regid& regid, const void* writer);
// A script's register write: a notice without writer or text, with the register's value,
// when the regid is not 0 and the port is open; the script thread posts it to the main frame,
// never refreshes itself.
std::optional<RegisterWrittenNotice> noticeOfScriptWrite(const Regid& regid, const ZolmarPort& port);

// Enter arriving within 0.25 s of a control gaining the focus belongs to the focus change
// (the text-enter event of the control just left) and is ignored, once.
class FocusCommitGate {
public:
    static constexpr double kIgnoreSeconds = 0.25;
    void focusGained(const void* control, double now);
    // True (and the gate is spent) for the control that gained the focus less than 0.25 s
    // before `now`.
    bool ignore(const void* control, double now);

private:
    const void* control_ = nullptr;
    double since_ = 0.0;
};

class FieldEditor {
public:
    enum class Kind { Number, Characters };
    // kWritePending: the drive's part was handed to the drive worker; the result comes later.
    enum WriteResult { kWriteFailed = 0, kWritten = 1, kNothingToWrite = 2, kWritePending = 3 };

    // `field.regids` decides whether the field is bound (first id 0: not bound).
    FieldEditor(Kind kind, FieldRegisters field);

    // Killed fields (designed 0 by 0, or hidden for good) never read or write.
    void kill() { killed_ = true; }
    bool killed() const { return killed_; }
    bool bound() const { return field_.regids.at(0).id() != 0; }
    // The page element's visibility condition; none: always visible.
    void setVisibility(std::function<bool()> visible) { visible_ = std::move(visible); }
    // Prefix of the field's messages: its tool tip.
    void setToolTip(const std::string& toolTip) { toolTip_ = toolTip; }
    const FieldRegisters& registers() const { return field_; }
    // The field's units definition (none), resolved by its window for the units system.
    void setUnits(const MorvexSettingsUnits* units) { field_.units = units; }
    // Regids indexed by a shared variable follow it; true when an index changed.
    bool refreshRegidIndexes() { return refreshRegidExpansionIndexes(field_.regids); }

    // The text the field showed after its last refresh or write.
    const std::string& lastShownText() const { return lastShown_; }
    // Puts a text into the control at once (its window sets it), so that a message box
    // raised while writing finds the field already showing it.
    void setShowText(std::function<void(const std::string&)> show) { showText_ = std::move(show); }
    void setLastShownText(const std::string& text) { lastShown_ = text; }
    // True from the start of a write until its end, also while the drive's part waits on a
    // worker.
    bool writing() const { return pendingWrites_ > 0; }

    bool canCommit(const std::string& controlText, bool checkChanged) const;
    // Writes the control's text in halves: the window hands the drive's part (runFieldDriveJob
    // of the entry's job) to the drive worker. beginWrite decides on the window thread what is
    // written, with the boxes that refuse an entry: none when nothing is to be asked of the
    // drive (`decided` says why; `controlText` becomes the last shown text when offline).
    // Otherwise the field is writing until endWrite, which takes the drive's answer and gives
    // the result; `controlText` becomes what the control must show: the read-back text, or
    // after a failure the drive's value (or the last shown text when the drive could not be
    // read). `refocus` asks the window to give the field the focus.
    std::optional<FieldEntry> beginWrite(ZolmarPort& port, std::string& controlText, bool checkChanged,
                                         WriteResult& decided);
    WriteResult endWrite(ZolmarPort& port, const FieldEntry& entry, const FieldDriveResult& result,
                         std::string& controlText, bool* refocus = nullptr);
    // Focus loss: whether the field sends EVT_EDIT_COMMITTED to its page (a changed text,
    // not while it is writing).
    bool commitOnFocusLoss(const std::string& controlText) const;
    // The page's commit after the field's write: a notice when this field's last write
    // succeeded and the port recorded it. An unbound field answers
    // "Noch nicht implementiert!".
    std::optional<RegisterWrittenNotice> commit(ZolmarPort& port, std::string& controlText, bool checkChanged,
                                                const ReadWriteText* self = nullptr,
                                                const ReadWriteTextChars* selfChars = nullptr);

    // Refresh in two halves: the read (any thread; none when it failed or the field does
    // not read) and, on the user-interface thread, whether the control needs the text.
    std::optional<std::string> readText(ZolmarPort& port) const;
    // The same read for a worker: the job of value types, and the text of its readings.
    FieldDriveJob readJob() const { return fieldReadJob(field_, kind_ == Kind::Characters); }
    std::string readingText(const RegistersInfo& info, const std::vector<RegisterReading>& readings) const {
        return fieldReadingText(info, field_, kind_ == Kind::Characters, readings);
    }
    bool applyText(const std::string& text, const std::string& controlText);

    // The text after stepping the last shown value (while a write is pending: the value being
    // written, so that quick steps add up) by `steps` units of its last decimal (numbers
    // only); none when it cannot be stepped. `units` is the field's units record.
    std::optional<std::string> steppedText(int32_t steps, const MorvexSettingsUnits* units) const;

private:
    Kind kind_;
    FieldRegisters field_;
    std::function<bool()> visible_;
    std::function<void(const std::string&)> showText_;
    std::string toolTip_;
    std::string lastShown_;
    std::string lastEntered_;  // the text of the last write begun
    bool killed_ = false;
    int pendingWrites_ = 0;
    bool lastWriteSucceeded_ = false;
    std::vector<RegisterReading> readBack_;  // of the last write that succeeded
};
