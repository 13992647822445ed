#pragma once
// The questions every port and widget asks about a register (access type, width,
// signedness, availability, widening of 16-bit writes), answered from the "regid="
// definitions for the firmware version this object holds, else from the built-in table.
// Base of every port, which keeps the version up to date from register 0x1B; readers of
// register files and scripts create their own with version 0.

#include "drive/MorvexSettingsReg.h"
#include "drive/Regid.h"

#include <atomic>
#include <cstdint>
#include <string>

class MorvexSettingsRegList;

class RegistersInfo {
public:
    static constexpr const char* kSourceCreator = "creator";
    static constexpr const char* kSourceReset = "reset";
    static constexpr const char* kSourceFromDrive = "from drive";
    static constexpr const char* kSourceDefaultFirmware = "defaultFirmware";
    static constexpr const char* kSourceOscilloFile = "oscillo";

    RegistersInfo() = default;
    virtual ~RegistersInfo() = default;
    RegistersInfo(const RegistersInfo& other);
    RegistersInfo& operator=(const RegistersInfo& other);

    // The "regid=" list that every RegistersInfo asks; the settings store installs it at
    // start-up. Without one (no settings store) no register has a definition.
    static void setDefinitionList(MorvexSettingsRegList* list);
    static MorvexSettingsRegList* definitionList();

    // Called by the port after it changed the version; empty here.
    virtual void firmwareVersionChanged(int32_t previousVersion);

    // Low 12 bits of register 0x1B as the port last stored them, or a version set by hand.
    int32_t firmwareVersion() const { return firmwareVersion_.load(std::memory_order_relaxed); }
    // Stores the version and names where it came from (one of the kSource texts); no
    // notification.
    void setFirmwareVersion(int32_t version, const char* source);
    int32_t rawVersionValue() const { return rawVersionValue_.load(std::memory_order_relaxed); }
    void setRawVersionValue(int32_t value) { rawVersionValue_.store(value, std::memory_order_relaxed); }
    const char* versionSource() const { return versionSource_.load(std::memory_order_relaxed); }

    // The definition of the register at this object's firmware version, or null. A plain
    // regid below 0x100 finds the definition of its whole register.
    const MorvexSettingsReg* findDefinition(const Regid& regid) const;

    int32_t registerType(const Regid& regid) const;
    bool is32Bit(const Regid& regid) const;
    bool isUnsigned(const Regid& regid) const;
    // The number a reading of `regid` stands for. The port widens a 16-bit word as signed
    // (`value`); an unsigned register's number is its raw word (40000, not -25536).
    int32_t readingNumber(const Regid& regid, int32_t value, uint32_t raw) const {
        return isUnsigned(regid) ? int32_t(raw) : value;
    }
    // `defaultValue` answers for a register without definition (the port passes true).
    bool isAvailable(const Regid& regid, bool defaultValue) const;
    // True when a 16-bit write is widened by the definition's promotion kind. Only 32-bit
    // registers have halves to widen into: a 16-bit register never answers true, so the
    // port's write path cannot loop back into itself.
    bool isHighLow(const Regid& regid) const;
    // The 32-bit value a 16-bit write of `value` sends. `lowHalfOnly` is set when the
    // value must go to the low half alone (promotion "mask").
    uint32_t promoteValue(const Regid& regid, uint16_t value, bool& lowHalfOnly) const;

    // How a value bound for a register is given: the number meant (a decimal text, a
    // script's number) or the bits to send (a hexadecimal text, a file's raw value).
    enum class ValueForm { Number, Bits };
    // Why `value` cannot go to the register as these definitions give its width and sign;
    // empty when it fits. A whole 32-bit register takes 32 bits, anything else (a half too)
    // 16. A number must lie in the register's signed or unsigned range; bits fit when they
    // fill no more than its width, or, for a signed 16-bit register, when they are the sign
    // extension of a negative 16-bit number (0xffff8000 for -32768).
    std::string valueProblem(const Regid& regid, int64_t value, ValueForm form) const;

private:
    std::atomic<int32_t> firmwareVersion_{0};
    std::atomic<int32_t> rawVersionValue_{0};
    std::atomic<const char*> versionSource_{kSourceCreator};
};

// A firmware version as the status bar and the oscilloscope's label show it: "Firmware: 773"
// and, when bits 12..15 are set, " Test: 2".
std::string formatFirmwareText(uint32_t value);

// The description column of register printouts and of the register list window.
std::string registerDescriptionPlaceholder(const Regid& regid);
