#pragma once
// The register logic over any transport: reads and writes of 16- and 32-bit registers, of
// the low or high half of a 32-bit register, masked writes, a write with read-back, writes
// followed by a pause or by closing, and block reads after a write. It asks the register
// definitions (width, signedness, availability) through its base RegistersInfo and keeps
// the firmware version up to date whenever register 0x1B is read.
//
// The port (ZolmarPort) derives from it privately: it creates and deletes the transport, adds
// the drive-access lock to the *Locked operations, the read caches to readRegister and
// writeRegister, the virtual offline drive, and fills in the hooks below: the read itself
// (read16, read32), the message function, translation, its error log around each request.
// Nothing here is locked, so the single steps (transport-level reads and writes,
// readRegister, writeRegister and the half writes) are protected, and the port does not let
// its callers name this class's own *Locked operations either (they lock nothing here):
// outside the port every step is reached only with its lock held.

#include "core/MessageFunction.h"
#include "core/ZolmarMutex.h"
#include "drive/MinimumZolmarPort.h"
#include "drive/Regid.h"
#include "drive/RegistersInfo.h"

#include <cstdint>
#include <memory>
#include <string>

// RegistersInfo is a virtual base: the port keeps this class private but its definitions
// public, and both share the one firmware record.
class AdvancedZolmarPort : private ZolmarClassNonCopyOrAssign, public virtual RegistersInfo {
public:
    // Register 0x1B holds the firmware version in its low 12 bits.
    static constexpr int32_t kFirmwareRegister = 0x1b;

    // Style bits of the boxes asked for (the message function's values).
    static constexpr int32_t kErrorBoxStyle = kMessageErrorStyle;
    static constexpr int32_t kWarningBoxStyle = 0x104;  // OK with the exclamation icon

    // Texts as they are shown before translation.
    static constexpr const char* kReadErrorText = "Fehler beim Lesen des Registers";
    static constexpr const char* kWriteErrorText = "Fehler beim Beschreiben des Registers";
    static constexpr const char* kValueChangedFormat = "Value changed by the Drive (%d (0x%x) -> %d (0x%x))!";

    AdvancedZolmarPort() = default;
    ~AdvancedZolmarPort() override;

    // Logs the change of version with its source.
    void firmwareVersionChanged(int32_t previousVersion) override;

    // -1 without a transport; else the transport's open result (0 success) and, when it
    // opened, the result of reading register 0x1B, whose firmware version it takes.
    virtual int open(const std::string& name, uint32_t baud);
    bool hasTransport() const { return transport_ != nullptr; }
    virtual bool isOpen() const;
    virtual void close();

    // Register operations. A regid with id 0 or one the definitions mark as not available
    // succeeds at once without a request. `value` is the register as a signed number, `raw`
    // the same content unsigned (zero-extended for 16-bit registers and halves). With
    // showErr a failure shows the read or write error box. The port holds its lock around
    // each of these; the single steps they are made of (below, protected) are left to it.
    virtual bool readRegisterLocked(const Regid& regid, int32_t& value, uint32_t& raw, bool showErr);
    virtual bool writeRegisterLocked(const Regid& regid, int32_t value, bool showErr);
    // Reads the register and writes (raw AND andMask) OR orBits.
    virtual bool writeAndOr(const Regid& regid, uint32_t andMask, uint32_t orBits, bool showErr);
    // Reads the register and writes (raw AND NOT mask) OR bits.
    virtual bool writeBitsMasked(const Regid& regid, uint32_t bits, uint32_t mask, bool showErr);
    // Writes `value`, reads it back into `value`; a differing value gives the warning box
    // (with showErr) and the result `resultIfChanged`.
    virtual bool writeAndVerify(const Regid& regid, int32_t& value, bool resultIfChanged, bool showErr);
    // Writes without message, then sleeps whatever the outcome.
    virtual bool writeAndSleep(const Regid& regid, int32_t value, int32_t milliseconds);
    // Writes without message, then closes.
    virtual bool writeRegisterAndOffline(const Regid& regid, int32_t value);
    // Block reads after a write: not supported at this level (-1).
    virtual int writeNbitRead16(const Regid& regid, uint16_t value, int32_t* words, int count);
    virtual int writeNbitRead32(const Regid& regid, uint32_t value, int32_t* words, int count);
    // Writes one half of a 32-bit register: reads the other half and writes the whole
    // register in one 32-bit write.
    virtual bool writeLowLocked(const Regid& regid, int32_t value, bool showErr);
    virtual bool writeHighLocked(const Regid& regid, int32_t value, bool showErr);

    // Id 0, or a register the definitions mark as not available.
    bool isSkipped(const Regid& regid) const;

protected:
    // Register access without skipping. The one read of a register's content, left to the
    // port, which proves every reply against the line: 0 with `value` set to the content the
    // drive answered (16 or 32 bits, unsigned; a half is asked for and answered as its whole
    // register), else non-zero with `value` unchanged. The firmware record follows register
    // 0x1B in readRegister and open, not here.
    virtual int read16(const Regid& regid, uint16_t& value) = 0;
    virtual int read32(const Regid& regid, uint32_t& value) = 0;
    // Writes: 0 success, else 1. A 16-bit write; a 32-bit register whose definition widens
    // 16-bit writes gets the widened value, or with the promotion "mask" its low half alone.
    virtual int write16(const Regid& regid, uint16_t value);
    virtual int write32(const Regid& regid, uint32_t value);
    // The register operations without the lock: the *Locked ones above and the port's own
    // scoped access build on them.
    virtual bool readRegister(const Regid& regid, int32_t& value, uint32_t& raw, bool showErr);
    virtual bool writeRegister(const Regid& regid, int32_t value, bool showErr);
    bool writeLow(const Regid& regid, int32_t value, bool showErr);
    bool writeHigh(const Regid& regid, int32_t value, bool showErr);

    MinimumZolmarPort* transport() const { return transport_.get(); }
    // Replaces (and deletes) the transport; null leaves none.
    void setTransport(std::unique_ptr<MinimumZolmarPort> transport);

    // The one place a write request goes through.
    virtual bool transportWrite(const Regid& regid, uint32_t value, bool is32);

    // readRegister that also hands out the whole 32-bit content the drive answered (a half is
    // read as its whole register); `whole` is untouched for a 16-bit register or a skipped one.
    bool readRegisterKeepingWhole(const Regid& regid, int32_t& value, uint32_t& raw, bool showErr, uint32_t* whole);
    // The regid's part of a 32-bit register's content, as readRegister gives it.
    void partOfWhole(const Regid& regid, uint32_t whole, int32_t& value, uint32_t& raw) const;
    static Regid wholeRegister(const Regid& regid);

    // Shows a box through the program's message function and returns its answer.
    virtual int32_t showMessage(const std::string& message, const std::string& caption, int32_t style) = 0;
    // A user-visible text in the user's language; unchanged here.
    virtual std::string translate(const std::string& text) const;

private:
    // Both halves of one register: the low (or high) half, or the whole register.
    static Regid otherHalf(const Regid& half);
    bool writeHalf(const Regid& regid, int32_t value, bool showErr);
    // Stores the version read from register 0x1B and reports a change.
    void trackFirmware(const Regid& regid, uint32_t raw);
    void showRegisterError(const char* text, const Regid& regid);

    std::unique_ptr<MinimumZolmarPort> transport_;
};
