#include "widgets/FieldEditor.h"

#include "core/MessageFunction.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "core/WidgetHelperText.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettingsUnits.h"

#include <cmath>
#include <cstdlib>

bool textFieldFollows(const RegidList& fieldRegids, const RegisterWrittenNotice& notice) {
    return fieldRegids.matches(notice.regids);
}

bool singleRegisterFollows(const Regid& regid, const RegisterWrittenNotice& notice) {
    return notice.regids.containsSameRegister(regid);
}

bool noticeChangesAxisText(const RegisterWrittenNotice& notice) { return notice.regids.at(0) == Regid(kAxisRegister); }

std::optional<RegisterWrittenNotice> noticeOfWrite(const Regid& regid, const std::string& text, const void* writer) {
    if (regid.id() == 0) return std::nullopt;
    RegisterWrittenNotice notice;
    notice.regids.assign(regid);
    notice.text = text;
    notice.writerWidget = writer;
    return notice;
}

std::optional<RegisterWrittenNotice> noticeOfScriptWrite(const Regid& regid, const ZolmarPort& port) {
    if (!port.isOpen()) return std::nullopt;
    return noticeOfWrite(regid, "", nullptr);
}

void FocusCommitGate::focusGained(const void* control, double now) {
    control_ = control;
    since_ = now;
}

bool FocusCommitGate::ignore(const void* control, double now) {
    if (control == nullptr || control != control_ || now - since_ >= kIgnoreSeconds) return false;
    control_ = nullptr;
    return true;
}

FieldEditor::FieldEditor(Kind kind, FieldRegisters field) : kind_(kind), field_(std::move(field)) {
    lastShown_ = field_.regids.at(0).toString();
}

bool FieldEditor::canCommit(const std::string& controlText, bool checkChanged) const {
    if (!bound() || killed_) return false;
    if (checkChanged && controlText == lastShown_) return false;
    return !visible_ || visible_();
}

std::optional<FieldEntry> FieldEditor::beginWrite(ZolmarPort& port, std::string& controlText, bool checkChanged,
                                                  WriteResult& decided) {
    decided = kNothingToWrite;
    if (!canCommit(controlText, checkChanged)) return std::nullopt;
    lastWriteSucceeded_ = false;
    decided = kWriteFailed;
    if (!port.isOpen()) {
        controlText = lastShown_;
        if (showText_) showText_(controlText);  // the old text is back before the message
        messageFunction(TranslateString(kNotOnlineText), TranslateString("Error"), kErrorBoxStyle);
        return std::nullopt;
    }
    const std::string prefix = toolTip_.empty() ? "" : toolTip_ + ": ";
    // Writing already while a refused entry's box is open: a focus loss commits nothing.
    ++pendingWrites_;
    FieldEntry entry = prepareFieldEntry(port, field_, kind_ == Kind::Characters, prefix, controlText);
    // A refused entry still reads what the drive holds, to show it.
    entry.job.readsAfterFailure = true;
    lastEntered_ = controlText;
    return entry;
}

FieldEditor::WriteResult FieldEditor::endWrite(ZolmarPort& port, const FieldEntry& entry, const FieldDriveResult& result,
                                               std::string& controlText, bool* refocus) {
    if (refocus) *refocus = false;
    if (pendingWrites_ > 0) --pendingWrites_;
    std::string shown;
    if (finishFieldEntry(port, field_, entry, result, shown)) {
        lastWriteSucceeded_ = true;
        // An unbound regid leaves `shown` empty: the control keeps its text.
        if (!shown.empty()) {
            controlText = shown;
            lastShown_ = shown;
        }
        return kWritten;
    }
    // Never leave the typed text as if it were written: show what the drive holds.
    if (result.readings) lastShown_ = fieldReadingText(port, field_, kind_ == Kind::Characters, *result.readings);
    controlText = lastShown_;
    if (refocus) *refocus = port.isOpen();
    return kWriteFailed;
}

bool FieldEditor::commitOnFocusLoss(const std::string& controlText) const {
    return !writing() && canCommit(controlText, true);
}

std::optional<RegisterWrittenNotice> FieldEditor::commit(ZolmarPort& port, std::string& controlText,
                                                         bool checkChanged, const ReadWriteText* self,
                                                         const ReadWriteTextChars* selfChars) {
    if (!bound()) {
        messageFunction(TranslateString(kNotImplementedText), TranslateString("Error"), kErrorBoxStyle);
        return std::nullopt;
    }
    if (!canCommit(controlText, checkChanged)) return std::nullopt;
    // The record is taken in any case, so that a stale entry never announces a later write.
    const bool recorded = port.takeWrittenRegister(field_.regids.at(0));
    if (!recorded || !lastWriteSucceeded_) return std::nullopt;
    RegisterWrittenNotice notice;
    // The read-back text: a control the user typed into again meanwhile shows another.
    notice.text = lastShown_;
    if (kind_ == Kind::Characters) {
        notice.regids.assign(field_.regids.at(0));
        notice.writerCharsField = selfChars;
    } else {
        notice.regids = field_.regids;
        notice.writerTextField = self;
    }
    return notice;
}

std::optional<std::string> FieldEditor::readText(ZolmarPort& port) const {
    if (killed_ || !bound()) return std::nullopt;
    const FieldDriveResult read = runFieldDriveJob(port, readJob());
    if (!read.readings) return std::nullopt;
    return readingText(port, *read.readings);
}

bool FieldEditor::applyText(const std::string& text, const std::string& controlText) {
    lastShown_ = text;
    return text != controlText;
}

std::optional<std::string> FieldEditor::steppedText(int32_t steps, const MorvexSettingsUnits* units) const {
    if (kind_ != Kind::Number) return std::nullopt;
    RegisterValueFormat* format = field_.format;
    int32_t decimals = 0;
    if (units) decimals = units->decimals;
    else if (format && format->floatdivisor() != 0.0) decimals = format->decimals();
    const std::string& base = writing() ? lastEntered_ : lastShown_;
    const char* text = base.c_str();
    if (decimals > 0) {
        const char* end = nullptr;
        double value = scanDouble(text, &end);
        if (end != nullptr && *end == 0) return stringPrintf(decimalsFormat(decimals), value + steps / std::pow(10.0, decimals));
    }
    if (format && format->hexDefault()) {
        int32_t raw = 0;
        if (parseNumberText(base, true, 0.0, 0, raw, "")) {
            const int32_t next = int32_t(uint32_t(raw) + uint32_t(steps));
            return format->format(next, uint32_t(next), nullptr);
        }
    }
    int64_t number = 0;
    if (!parseWholeSigned(base, INT32_MIN, UINT32_MAX, number)) return std::nullopt;
    return stringPrintf("%lld", (long long)(number + steps));
}
