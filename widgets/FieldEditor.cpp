/*
 * Carries a field's entry to the drive and spreads the result. beginWrite decides and prepares the
 * entry, endWrite settles the shown text and keeps the read-back, and commit then builds a notice
 * from that read-back and the ledger of taken writes. The shown text, the entered text and the
 * pending count link these steps: they tell a changed text from an unchanged one and a running
 * write from a finished one. Other displays take their numbers from the notice, which withholds a
 * value that a later write has replaced.
 */
#include "widgets/FieldEditor.h"

#include "core/MessageFunction.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "core/WidgetHelperText.h"
#include "drive/RegisterWriteGenerations.h"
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

const TakenWrite* RegisterWrittenNotice::valueOf(const Regid& regid) const {
    // The values are of whole registers: a half finds its register's.
    for (const TakenWrite& value : values)
        if (Regid::sameRegister(value.regid, regid)) return &value;
    return nullptr;
}

const TakenWrite* RegisterWrittenNotice::currentValueOf(const Regid& regid) const {
    const TakenWrite* value = valueOf(regid);
    // The serial ties the value to one write: once the ledger has a later write of the register,
    // the notice acts as if it carried no value.
    if (value == nullptr || !registerWriteGenerations().lastTaken(value->regid, value->serial)) return nullptr;
    return value;
}

std::optional<RegisterReading> RegisterWrittenNotice::readingOf(const Regid& regid, const RegistersInfo& info,
                                                                const BitField* bits) const {
    const TakenWrite* whole = currentValueOf(regid);
    if (whole == nullptr) return std::nullopt;
    return readingOfTaken(info, regid, *whole, bits);
}

std::optional<int32_t> RegisterWrittenNotice::numberOf(const Regid& regid, const RegistersInfo& info) const {
    const std::optional<RegisterReading> reading = readingOf(regid, info);
    if (!reading) return std::nullopt;
    return info.readingNumber(regid, reading->value, reading->raw);
}

void addTakenValues(RegisterWrittenNotice& notice) {
    for (size_t i = 0; i < notice.regids.size(); ++i) {
        const Regid regid = notice.regids.at(i);
        // Two halves of one register add a single value, because valueOf matches by whole
        // register. Regid 0 stands for no register.
        if (regid.id() == 0 || notice.valueOf(regid) != nullptr) continue;
        if (std::optional<TakenWrite> taken = registerWriteGenerations().lastTakenWrite(regid))
            notice.values.push_back(*taken);
    }
}

std::optional<RegisterWrittenNotice> noticeOfWrite(const Regid& regid, const void* writer) {
    if (regid.id() == 0) return std::nullopt;
    RegisterWrittenNotice notice;
    notice.regids.assign(regid);
    notice.writerWidget = writer;
    addTakenValues(notice);
    return notice;
}

std::optional<RegisterWrittenNotice> noticeOfScriptWrite(const Regid& regid, const ZolmarPort& port) {
    if (!port.isOpen()) return std::nullopt;
    return noticeOfWrite(regid, nullptr);
}

void FocusCommitGate::focusGained(const void* control, double now) {
    control_ = control;
    since_ = now;
}

bool FocusCommitGate::ignore(const void* control, double now) {
    // With focus gained at 10.0, an Enter at 10.2 is ignored, while one at 10.25 or later passes.
    if (control == nullptr || control != control_ || now - since_ >= kIgnoreSeconds) return false;
    // Forgetting the control spends the gate, so a second Enter within the same quarter second
    // goes through.
    control_ = nullptr;
    return true;
}

FieldEditor::FieldEditor(Kind kind, FieldRegisters field) : kind_(kind), field_(std::move(field)) {
    // Until the first reading or write, the field's shown text is its regid. It is read from
    // field_ because the parameter has already been moved from.
    lastShown_ = field_.regids.at(0).toString();
}

bool FieldEditor::canCommit(const std::string& controlText, bool checkChanged) const {
    if (!bound() || killed_) return false;
    if (checkChanged && controlText == lastShown_) return false;
    // The text of the write on its way is no change either: a commit asked before that write
    // began (a focus loss posted before a step's click) reaches it only now.
    if (checkChanged && writing() && controlText == lastEntered_) return false;
    // The visibility condition is asked last, when nothing else has ruled the commit out.
    return !visible_ || visible_();
}

std::optional<FieldEntry> FieldEditor::beginWrite(ZolmarPort& port, std::string& controlText, bool checkChanged,
                                                  WriteResult& decided) {
    decided = kNothingToWrite;
    if (!canCommit(controlText, checkChanged)) return std::nullopt;
    // Cleared after the canCommit test, so an attempt with nothing to write leaves the previous
    // write's result standing, while one refused for being offline counts as failed.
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
    // Kept for canCommit, which compares a repeated commit with it, and for steppedText, which
    // steps from it while the write is pending.
    lastEntered_ = controlText;
    return entry;
}

FieldEditor::WriteResult FieldEditor::endWrite(ZolmarPort& port, const FieldEntry& entry, const FieldDriveResult& result,
                                               std::string& controlText, bool* refocus) {
    if (refocus) *refocus = false;
    // Still writing while a box tells of a value the drive kept otherwise: the focus the box
    // takes commits the typed text no second time.
    std::string shown;
    const bool finished = finishFieldEntry(port, field_, entry, result, shown);
    if (pendingWrites_ > 0) --pendingWrites_;
    if (finished) {
        lastWriteSucceeded_ = true;
        // Without readings the list is emptied, so that commit cannot put the read-back of an
        // earlier write into the new notice.
        readBack_ = result.readings ? *result.readings : std::vector<RegisterReading>();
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
    // The focus goes back to the field for another try while the port is open; offline it is left
    // where it is.
    if (refocus) *refocus = port.isOpen();
    return kWriteFailed;
}

bool FieldEditor::commitOnFocusLoss(const std::string& controlText) const {
    return !writing() && canCommit(controlText, true);
}

std::optional<RegisterWrittenNotice> FieldEditor::commit(ZolmarPort& port, std::string& controlText,
                                                         bool checkChanged, const ReadWriteText* self,
                                                         const ReadWriteTextChars* selfChars) {
    // Tested before canCommit, which also turns an unbound field down but without a message.
    if (!bound()) {
        messageFunction(TranslateString(kNotImplementedText), TranslateString("Error"), kErrorBoxStyle);
        return std::nullopt;
    }
    if (!canCommit(controlText, checkChanged)) return std::nullopt;
    // The record is taken in any case, so that a stale entry never announces a later write.
    const bool recorded = port.takeWrittenRegister(field_.regids.at(0));
    if (!recorded || !lastWriteSucceeded_) return std::nullopt;
    RegisterWrittenNotice notice;
    // A character field announces its first regid alone, a number field its whole list. The
    // matching writer pointer lets the pages recognise the control that wrote.
    if (kind_ == Kind::Characters) {
        notice.regids.assign(field_.regids.at(0));
        notice.writerCharsField = selfChars;
    } else {
        notice.regids = field_.regids;
        notice.writerTextField = self;
    }
    addTakenValues(notice);
    // The read-back of a whole register is what the drive took, also where it kept another
    // value than the one written.
    const FieldDriveJob job = readJob();
    // A reading narrowed to some bits is not the register's whole value, so it must not replace
    // the one from the ledger.
    const bool narrowed = job.kind == FieldDriveJob::Kind::Number && job.bits && selectsBits(*job.bits);
    // Reading i belongs to the job's regid i; the shorter of the two lists ends the loop.
    for (size_t i = 0; i < readBack_.size() && i < job.regids.size() && !narrowed; ++i) {
        const Regid regid = job.regids.at(i);
        // A half's reading covers part of the register, while the notice's values are of whole
        // registers.
        if (regid.isLowHalf() || regid.isHighHalf()) continue;
        for (TakenWrite& value : notice.values) {
            if (!Regid::sameRegister(value.regid, regid)) continue;
            value.value = readBack_[i].value;
            value.raw = readBack_[i].raw;
        }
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
    // Remembered even when the control already shows the same text, since later change tests and
    // steps start from it.
    lastShown_ = text;
    return text != controlText;
}

std::optional<std::string> FieldEditor::steppedText(int32_t steps, const MorvexSettingsUnits* units) const {
    if (kind_ != Kind::Number) return std::nullopt;
    RegisterValueFormat* format = field_.format;
    int32_t decimals = 0;
    // The units' decimals take precedence, even when they are 0. The format's decimals count when
    // there are no units and its divisor is not zero.
    if (units) decimals = units->decimals;
    else if (format && format->floatdivisor() != 0.0) decimals = format->decimals();
    const std::string& base = writing() ? lastEntered_ : lastShown_;
    const char* text = base.c_str();
    if (decimals > 0) {
        const char* end = nullptr;
        double value = scanDouble(text, &end);
        // With two decimals, "1.50" stepped by 3 gives 1.50 + 3 / 100 = 1.53. The text must be a
        // number to its very end; otherwise the hexadecimal and whole-number readings below are
        // tried.
        if (end != nullptr && *end == 0) return stringPrintf(decimalsFormat(decimals), value + steps / std::pow(10.0, decimals));
    }
    if (format && format->hexDefault()) {
        int32_t raw = 0;
        if (parseNumberText(base, true, 0.0, 0, raw, "")) {
            // Added as unsigned because signed overflow is undefined: 0x7FFFFFFF plus 1 becomes
            // 0x80000000.
            const int32_t next = int32_t(uint32_t(raw) + uint32_t(steps));
            return format->format(next, uint32_t(next), nullptr);
        }
    }
    int64_t number = 0;
    // The accepted range spans signed and unsigned 32-bit numbers, so both -1 and 4294967295 can
    // be stepped. The sum is formed in 64 bits and does not wrap.
    if (!parseWholeSigned(base, INT32_MIN, UINT32_MAX, number)) return std::nullopt;
    return stringPrintf("%lld", (long long)(number + steps));
}
