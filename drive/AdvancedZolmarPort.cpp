/*
 * Carries out register reads and writes over a replaceable transport, guided by the width,
 * signedness and availability in the register definitions. Operations go through readRegister or
 * writeRegister, which pass over unavailable registers; reads then reach read16 or read32 in the
 * derived class, and writes end in transportWrite. A half is read as its whole register and cut
 * out, and written by joining it with the other half. Several operations are a read followed by a
 * write, so a caller must keep other access out between the two steps.
 */
#include "drive/AdvancedZolmarPort.h"

#include "core/FileUtil.h"
#include "core/FormatCheck.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"

namespace {

// 0xFFFE becomes -2 and 0x7FFF stays 32767; bits above the low 16 are dropped.
int32_t signExtend16(uint32_t word) { return int32_t(int16_t(uint16_t(word))); }

Regid withId(const Regid& regid, int32_t id) {
    Regid changed = regid;
    changed.setId(id);
    return changed;
}

}  // namespace

AdvancedZolmarPort::~AdvancedZolmarPort() = default;

// Expects the new version to be stored already, since firmwareVersion() is logged as the new one.
void AdvancedZolmarPort::firmwareVersionChanged(int32_t previousVersion) {
    logPrintf("%s firmware version changed from %d to %d, %s\n", "INFO ", previousVersion, firmwareVersion(),
              versionSource());
}

void AdvancedZolmarPort::setTransport(std::unique_ptr<MinimumZolmarPort> transport) {
    // The old transport is deleted by this assignment, so a pointer obtained earlier from
    // transport() must not be used afterwards.
    transport_ = std::move(transport);
}

// ---- lifecycle ----

int AdvancedZolmarPort::open(const std::string& name, uint32_t baud) {
    if (!transport_) return -1;
    int result = transport_->open(name, baud);
    if (result != 0) return result;
    uint16_t version = 0;
    // Read directly, without the availability check of readRegister, which is why trackFirmware is
    // called by hand. If the read fails, its code is returned and the transport is not closed
    // here.
    const int read = read16(Regid(kFirmwareRegister), version);
    if (read == 0) trackFirmware(Regid(kFirmwareRegister), version);
    return read;
}

bool AdvancedZolmarPort::isOpen() const { return transport_ && transport_->isOpen(); }

void AdvancedZolmarPort::close() {
    if (transport_) transport_->close();
}

// ---- transport level ----

bool AdvancedZolmarPort::transportWrite(const Regid& regid, uint32_t value, bool is32) {
    // Uses transport_ without a null check: write16 and write32 test it first, and a new caller
    // has to do the same.
    return transport_->writeRegister(regid, int32_t(value), is32, true);
}

int AdvancedZolmarPort::write16(const Regid& regid, uint16_t value) {
    if (!transport_) return 1;
    // Only a 32-bit register has halves to widen into. Asking the width here, and not only
    // through the definition's promotion flag, keeps the low-half route (writeLow, then a
    // 32-bit write of the whole register) from ever coming back to this function.
    bool isHalf = regid.isLowHalf() || regid.isHighHalf();
    if (!isHalf && is32Bit(regid) && isHighLow(regid)) {
        bool lowHalfOnly = false;
        uint32_t promoted = promoteValue(regid, value, lowHalfOnly);
        // The bool results of the half and transport writes are turned into this level's codes,
        // where 0 is success.
        if (lowHalfOnly) return writeLow(wholeRegister(regid), value, false) ? 0 : 1;
        return transportWrite(regid, promoted, true) ? 0 : 1;
    }
    return transportWrite(regid, value, false) ? 0 : 1;
}

int AdvancedZolmarPort::write32(const Regid& regid, uint32_t value) {
    if (!transport_) return 1;
    return transportWrite(regid, value, true) ? 0 : 1;
}

// ---- register operations ----

bool AdvancedZolmarPort::isSkipped(const Regid& regid) const {
    return regid.id() == 0 || !isAvailable(regid, true);
}

bool AdvancedZolmarPort::readRegister(const Regid& regid, int32_t& value, uint32_t& raw, bool showErr) {
    return readRegisterKeepingWhole(regid, value, raw, showErr, nullptr);
}

bool AdvancedZolmarPort::readRegisterKeepingWhole(const Regid& regid, int32_t& value, uint32_t& raw, bool showErr,
                                                  uint32_t* whole) {
    // Tested before isOpen, so a skipped register succeeds even on a closed port. `value` and
    // `raw` are then left untouched, so callers should initialise them.
    if (isSkipped(regid)) return true;
    // A closed port fails without a box, even with showErr.
    if (!isOpen()) return false;
    if (is32Bit(regid)) {
        uint32_t content = 0;
        if (read32(regid, content) != 0) {
            if (showErr) showRegisterError(kReadErrorText, regid);
            return false;
        }
        if (whole != nullptr) *whole = content;
        partOfWhole(regid, content, value, raw);
    } else {
        uint16_t word = 0;
        if (read16(regid, word) != 0) {
            if (showErr) showRegisterError(kReadErrorText, regid);
            return false;
        }
        // Signed whatever the definition says; callers that need it unsigned use raw.
        value = signExtend16(word);
        raw = word;
    }
    // Reached only after a successful read, so a failed request cannot change the firmware record.
    trackFirmware(regid, raw);
    return true;
}

// For a whole of 0x8001FFFE the high half gives raw 0x8001 and value -32767, the low half raw
// 0xFFFE and value -2. If the definition is unsigned, the low half's value is 65534 instead.
void AdvancedZolmarPort::partOfWhole(const Regid& regid, uint32_t whole, int32_t& value, uint32_t& raw) const {
    if (regid.isHighHalf()) {
        raw = whole >> 16;
    } else if (regid.isLowHalf()) {
        raw = whole & 0xffffu;
    } else {
        raw = whole;
    }
    const bool isHalf = regid.isLowHalf() || regid.isHighHalf();
    value = isHalf && !isUnsigned(regid) ? signExtend16(raw) : int32_t(raw);
}

bool AdvancedZolmarPort::writeRegister(const Regid& regid, int32_t value, bool showErr) {
    if (isSkipped(regid)) return true;
    if (!isOpen()) return false;
    // Halves branch off before the width is asked. writeHalf comes back here with the half flag
    // removed, so the second pass goes on to the plain write.
    if (regid.isLowHalf()) return writeLow(regid, value, showErr);
    if (regid.isHighHalf()) return writeHigh(regid, value, showErr);
    // A 16-bit register takes the low 16 bits only: -1 is sent as 0xFFFF, and 70000 as 4464.
    int result = is32Bit(regid) ? write32(regid, uint32_t(value)) : write16(regid, uint16_t(value));
    if (result == 0) return true;
    if (showErr) showRegisterError(kWriteErrorText, regid);
    return false;
}

bool AdvancedZolmarPort::readRegisterLocked(const Regid& regid, int32_t& value, uint32_t& raw, bool showErr) {
    return readRegister(regid, value, raw, showErr);
}

bool AdvancedZolmarPort::writeRegisterLocked(const Regid& regid, int32_t value, bool showErr) {
    return writeRegister(regid, value, showErr);
}

bool AdvancedZolmarPort::writeLow(const Regid& regid, int32_t value, bool showErr) {
    // Any half flag is removed before the new one is set, so the whole register or the opposite
    // half may be passed in as well.
    return writeHalf(withId(regid, regid.idWithoutHalf() | Regid::kLowHalf), value, showErr);
}

bool AdvancedZolmarPort::writeHigh(const Regid& regid, int32_t value, bool showErr) {
    return writeHalf(withId(regid, regid.idWithoutHalf() | Regid::kHighHalf), value, showErr);
}

bool AdvancedZolmarPort::writeLowLocked(const Regid& regid, int32_t value, bool showErr) {
    return writeLow(regid, value, showErr);
}

bool AdvancedZolmarPort::writeHighLocked(const Regid& regid, int32_t value, bool showErr) {
    return writeHigh(regid, value, showErr);
}

bool AdvancedZolmarPort::writeHalf(const Regid& half, int32_t value, bool showErr) {
    // The other half keeps its content: read it, then write the whole register at once.
    int32_t otherValue = 0;
    uint32_t otherRaw = 0;
    // If the other half cannot be read, nothing is written.
    if (!readRegister(otherHalf(half), otherValue, otherRaw, showErr)) return false;
    uint32_t mine = uint32_t(value) & 0xffffu;
    // otherValue may be sign-extended. Unmasked, a low half of 0xFFFE would arrive as 0xFFFFFFFE
    // and overwrite the upper half in the OR below.
    uint32_t other = uint32_t(otherValue) & 0xffffu;
    // Writing 5 to the high half while the low half holds 0xFFFE gives 0x0005FFFE.
    uint32_t whole = half.isHighHalf() ? (mine << 16 | other) : (other << 16 | mine);
    return writeRegister(wholeRegister(half), int32_t(whole), showErr);
}

bool AdvancedZolmarPort::writeAndOr(const Regid& regid, uint32_t andMask, uint32_t orBits, bool showErr) {
    if (isSkipped(regid)) return true;
    int32_t value = 0;
    uint32_t raw = 0;
    if (!readRegister(regid, value, raw, showErr)) return false;
    // Works on raw, so no sign bits enter the result: raw 0x1234 with andMask 0xFF0F and orBits
    // 0x0050 gives 0x1254.
    return writeRegister(regid, int32_t((raw & andMask) | orBits), showErr);
}

bool AdvancedZolmarPort::writeBitsMasked(const Regid& regid, uint32_t bits, uint32_t mask, bool showErr) {
    // `bits` is not cut to `mask`, so a caller must keep it inside the mask if no other bits are
    // to be set.
    return writeAndOr(regid, ~mask, bits, showErr);
}

bool AdvancedZolmarPort::writeAndVerify(const Regid& regid, int32_t& value, bool resultIfChanged, bool showErr) {
    // Kept apart because the read-back overwrites `value`.
    const int32_t written = value;
    if (!writeRegister(regid, written, showErr)) return false;
    uint32_t raw = 0;
    if (!readRegister(regid, value, raw, showErr)) return false;
    bool isHalf = regid.isLowHalf() || regid.isHighHalf();
    // A 16-bit read is sign-extended even for an unsigned register: 40000 comes back as -25536,
    // and the mask restores 40000 so the comparison can match.
    if (isUnsigned(regid) && (isHalf || !is32Bit(regid))) value = int32_t(uint32_t(value) & 0xffffu);
    // A skipped register also ends here: neither step touches `value`, so it still equals what was
    // passed in.
    if (value == written) return true;
    if (showErr) {
        // The format may come from a catalogue: used only when it takes the same arguments.
        const std::string builtIn = kValueChangedFormat;
        const std::string translated = translate(builtIn);
        // Both strings are locals, so `format` stays valid while the message is built even if it
        // refers to one of them.
        const std::string& format = checkedFormat(translated, builtIn);
        std::string message =
            stringPrintf(format.c_str(), written, uint32_t(written), value, uint32_t(value));
        showMessage(message + " id=" + regid.toString(), translate("Warning"), kWarningBoxStyle);
    }
    return resultIfChanged;
}

bool AdvancedZolmarPort::writeAndSleep(const Regid& regid, int32_t value, int32_t milliseconds) {
    bool written = writeRegister(regid, value, false);
    sleepMs(milliseconds);
    return written;
}

bool AdvancedZolmarPort::writeRegisterAndOffline(const Regid& regid, int32_t value) {
    // The write comes first because it needs the open port; closing follows even when it failed.
    bool written = writeRegister(regid, value, false);
    close();
    return written;
}

int AdvancedZolmarPort::writeNbitRead16(const Regid&, uint16_t, int32_t*, int) { return -1; }

int AdvancedZolmarPort::writeNbitRead32(const Regid&, uint32_t, int32_t*, int) { return -1; }

// ---- helpers ----

std::string AdvancedZolmarPort::translate(const std::string& text) const { return text; }

Regid AdvancedZolmarPort::otherHalf(const Regid& half) {
    // Whatever is not a high half is taken as a low one, so the argument must already name a half.
    int32_t flag = half.isHighHalf() ? Regid::kLowHalf : Regid::kHighHalf;
    return withId(half, half.idWithoutHalf() | flag);
}

Regid AdvancedZolmarPort::wholeRegister(const Regid& regid) { return withId(regid, regid.idWithoutHalf()); }

void AdvancedZolmarPort::trackFirmware(const Regid& regid, uint32_t raw) {
    // The high half is left out because the version lies in the low bits.
    if (regid.idWithoutHalf() != kFirmwareRegister || regid.isHighHalf() || regid.isIndexed()) return;
    setRawVersionValue(int32_t(raw));
    // A raw content of 0x1234 gives version 0x234. The full raw value is stored above on each such
    // read, even when the version is unchanged.
    int32_t version = int32_t(raw & 0xfffu);
    int32_t previous = firmwareVersion();
    if (version == previous) return;
    // Stored before the hook is called, so that firmwareVersion() already gives the new version
    // there.
    setFirmwareVersion(version, kSourceFromDrive);
    firmwareVersionChanged(previous);
}

void AdvancedZolmarPort::showRegisterError(const char* text, const Regid& regid) {
    // Only the fixed text is translated; the regid is added afterwards, so one translation serves
    // all registers.
    showMessage(translate(text) + " " + regid.toString() + "!", translate("Error"), kErrorBoxStyle);
}
