/*
 * Maps the bits of one register to LED pictures and turns a click on an LED into a register write.
 * A refresh goes through read, showValue and update; a click goes through beginClick,
 * ClickWrite::run and finishClick, which click chains in one call. Only the copied regid, bit and
 * kind travel to run, so it touches none of the group's state. LedState filters both paths and
 * reports a picture only when it has to change.
 */
#include "widgets/LedLogic.h"

#include "core/FormatCheck.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "drive/RegidTextList.h"
#include "drive/ZolmarPort.h"

#include <algorithm>

LedClick ledClickOf(int32_t clickable) {
    return clickable >= 0 && clickable <= 4 ? LedClick(clickable) : LedClick::kNone;
}

std::optional<uint32_t> ledClickValue(LedClick kind, int32_t bit, uint32_t held) {
    if (bit < 0 || bit > 31) return std::nullopt;
    // With bit 3 the mask is 8; if the register holds 10, toggle and reset give 2, set gives 10
    // and writing alone gives 8.
    const uint32_t mask = 1u << bit;
    switch (kind) {
    case LedClick::kNone: return std::nullopt;
    case LedClick::kToggle: return held ^ mask;
    case LedClick::kSet: return held | mask;
    case LedClick::kReset: return held & ~mask;
    case LedClick::kWriteAlone: return mask;
    }
    return std::nullopt;
}

std::optional<bool> LedState::set(bool on, bool byClick) {
    if (byClick) {
        clicked_ = true;
    } else if (clicked_) {
        // One refresh uses up the skip whatever value it brings; if the drive really differs from
        // the click's result, the refresh after it shows that.
        clicked_ = false;
        return std::nullopt;
    }
    // Before the first picture shown_ is empty, so the first state is reported even when it is
    // off.
    if (shown_ && *shown_ == on) return std::nullopt;
    shown_ = on;
    return on;
}

LedGroup::LedGroup(const Regid& regid, int32_t firstBit, int32_t bitCount)
    : regid_(regid), firstBit_(std::clamp(firstBit, 0, 31)),
      lastBit_(std::min(31, firstBit_ + std::max(bitCount, 0) - 1)) {
    // The range is cut at bit 31: first bit 28 with a count of 8 leaves bits 28 to 31, four LEDs.
    // A count of 0 puts lastBit_ one below firstBit_ and gives no LEDs.
    leds_.resize(size_t(std::max(0, lastBit_ - firstBit_ + 1)));
}

bool LedGroup::refreshRegidIndex() { return refreshRegidExpansionIndex(regid_); }

std::optional<uint32_t> LedGroup::read(ZolmarPort& port, const Regid& regid) {
    if (regid.id() == 0) return std::nullopt;
    int32_t value = 0;
    uint32_t raw = 0;
    if (!port.readRegisterLocked(regid, value, raw, false)) return std::nullopt;
    return raw;
}

std::vector<std::pair<size_t, bool>> LedGroup::update() {
    std::vector<std::pair<size_t, bool>> changes;
    for (size_t i = 0; i < leds_.size(); ++i) {
        const bool on = (value_ >> (firstBit_ + int32_t(i))) & 1u;
        if (std::optional<bool> show = leds_[i].set(on, false)) changes.emplace_back(i, *show);
    }
    return changes;
}

LedGroup::ClickResult LedGroup::click(ZolmarPort& port, size_t index, LedClick kind, const void* writer) {
    const std::optional<ClickWrite> write = beginClick(port, index, kind);
    if (!write) return {};
    return finishClick(index, *write, write->run(port), writer);
}

std::optional<LedGroup::ClickWrite> LedGroup::beginClick(ZolmarPort& port, size_t index, LedClick kind) const {
    if (index >= leds_.size() || kind == LedClick::kNone || regid_.id() == 0) return std::nullopt;
    if (!port.checkOnline(true)) return std::nullopt;
    ClickWrite write;
    // The other bits come from the drive now, never from a refresh cycle's cache.
    write.regid = regid_;
    write.regid.setCacheAllowed(false);
    write.bit = firstBit_ + int32_t(index);
    write.kind = kind;
    return write;
}

std::optional<uint32_t> LedGroup::ClickWrite::run(ZolmarPort& port) const {
    // A LED is a quick switch: its read and write fail quietly (the port logs them), and
    // the LED keeps showing what the drive last showed.
    uint32_t held = 0;
    // Writing the mask alone does not depend on the old value, so the read is left out and held
    // stays 0 unused.
    if (kind != LedClick::kWriteAlone) {
        int32_t value = 0;
        if (!port.readRegisterLocked(regid, value, held, false)) return std::nullopt;
    }
    const std::optional<uint32_t> written = ledClickValue(kind, bit, held);
    if (!written || !port.writeRegisterLocked(regid, int32_t(*written), false)) return std::nullopt;
    return written;
}

LedGroup::ClickResult LedGroup::finishClick(size_t index, const ClickWrite& write, std::optional<uint32_t> written,
                                            const void* writer) {
    ClickResult result;
    if (!written || index >= leds_.size()) return result;
    result.wrote = true;
    Regid notified = write.regid;
    // Undoes beginClick's change to the copy before it is compared with regid_ and handed on in
    // the notice.
    notified.setCacheAllowed(true);
    // The group shows the written value unless its register changed meanwhile (a shared index).
    if (notified == regid_) {
        value_ = *written;
        // Passing true arms the skip of the next refresh; show stays empty when the LED already
        // had this picture, although wrote is true.
        result.show = leds_[index].set((*written >> write.bit) & 1u, true);
    }
    result.notice = noticeOfWrite(notified, writer);
    return result;
}

std::string ledLabel(const std::string& labelFormat, int32_t bit) {
    const std::string format = labelFormat + "%02d";
    if (formatHasConversions(format, "d")) return stringPrintf(checkedFormat(format, "%02d").c_str(), bit);
    logPrintf("WARN  bad LED label format (%s)\n", labelFormat.c_str());
    // Here labelFormat is joined on as plain text, so a percent sign in it is printed and not
    // interpreted.
    return labelFormat + stringPrintf("%02d", bit);
}
