/*
 * Answers questions about a drive register by asking the process-wide definition list first and,
 * for type, width and sign, the built-in table second. The path runs through findDefinition, which
 * reduces the regid to its whole register and looks it up at this object's firmware version, so an
 * answer can change once a new version is stored. Width and sign overrides carried by the regid
 * win over both sources. The version fields are atomics, so one thread may store them while others
 * ask.
 */
#include "drive/RegistersInfo.h"

#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/MorvexSettingsRegList.h"
#include "drive/ParaTab.h"

namespace {

std::atomic<MorvexSettingsRegList*> installedList{nullptr};

// The regid the fallback table is asked with: a half of a plain register below 0x100
// asks for its whole register.
Regid wholeRegister(const Regid& regid) {
    if (!regid.isIndexed() && regid.idWithoutHalf() < 0x100) return Regid(regid.idWithoutHalf());
    return regid;
}

const ParaTabEntry& fallback(const Regid& regid) {
    return *paraTabLookup(wholeRegister(regid), false, true);
}

// The high half that "absolute" and "negate" write: 32768 (from -32768) does not fit in
// a signed 16-bit half and gives 0x7fff.
uint32_t highHalfOf(int32_t result) {
    if (result == 32768) return 0x7fff;
    return static_cast<uint32_t>(result) & 0xffff;
}

}  // namespace

// std::atomic cannot be copied, so each field is loaded by itself; a copy made during a version
// change can pair the new version with the old source.
RegistersInfo::RegistersInfo(const RegistersInfo& other)
    : firmwareVersion_(other.firmwareVersion()),
      rawVersionValue_(other.rawVersionValue()),
      versionSource_(other.versionSource()) {}

RegistersInfo& RegistersInfo::operator=(const RegistersInfo& other) {
    firmwareVersion_.store(other.firmwareVersion());
    rawVersionValue_.store(other.rawVersionValue());
    versionSource_.store(other.versionSource());
    return *this;
}

void RegistersInfo::setDefinitionList(MorvexSettingsRegList* list) { installedList.store(list); }

MorvexSettingsRegList* RegistersInfo::definitionList() { return installedList.load(std::memory_order_acquire); }

void RegistersInfo::firmwareVersionChanged(int32_t) {}

// Only the pointer to `source` is kept, so the text must outlive this object and its copies, as a
// string literal does.
void RegistersInfo::setFirmwareVersion(int32_t version, const char* source) {
    firmwareVersion_.store(version, std::memory_order_relaxed);
    versionSource_.store(source, std::memory_order_relaxed);
}

const MorvexSettingsReg* RegistersInfo::findDefinition(const Regid& regid) const {
    // Read once into a local, so that the null test and the call use the same list even if another
    // is installed meanwhile.
    MorvexSettingsRegList* list = definitionList();
    return list ? list->findDefinition(wholeRegister(regid), firmwareVersion()) : nullptr;
}

int32_t RegistersInfo::registerType(const Regid& regid) const {
    if (const MorvexSettingsReg* definition = findDefinition(regid)) return definition->type;
    return fallback(regid).type;
}

// A plain half below 0x100 finds the definition of its whole register, so without an override the
// low half of a 32-bit register answers true; valueProblem therefore tests for halves itself.
bool RegistersInfo::is32Bit(const Regid& regid) const {
    if (regid.id() == 0) return false;
    if (regid.widthOverride() == 32) return true;
    if (regid.widthOverride() == 16) return false;
    if (const MorvexSettingsReg* definition = findDefinition(regid)) return definition->is32Bit;
    return fallback(regid).is32Bit;
}

bool RegistersInfo::isUnsigned(const Regid& regid) const {
    if (regid.id() == 0) return false;
    if (regid.signOverride() == 2) return true;
    if (regid.signOverride() == 1) return false;
    if (const MorvexSettingsReg* definition = findDefinition(regid)) return !definition->isSigned;
    return !fallback(regid).isSigned;
}

std::string RegistersInfo::valueProblem(const Regid& regid, int64_t value, ValueForm form) const {
    const bool isHalf = regid.isLowHalf() || regid.isHighHalf();
    const int bits = !isHalf && is32Bit(regid) ? 32 : 16;
    const bool isSigned = !isUnsigned(regid);
    const int64_t span = int64_t(1) << bits;
    bool fits = false;
    if (form == ValueForm::Bits) {
        // For a signed 16-bit register 0x9c40 and its sign extension 0xffff9c40 both pass, while
        // 0x10000 does not.
        fits = (value >= 0 && value < span) ||
               (bits == 16 && isSigned && value >= int64_t(0xffff8000U) && value <= int64_t(0xffffffffU));
        if (fits) return {};
        return stringPrintf("value 0x%llx does not fit register %s of %d bits", (unsigned long long)value,
                            regid.toString().c_str(), bits);
    }
    // With 16 bits the span is 65536, which allows -32768..32767 signed or 0..65535 unsigned: the
    // number 40000 is refused for a signed register although its bits 0x9c40 pass above.
    fits = isSigned ? value >= -span / 2 && value < span / 2 : value >= 0 && value < span;
    if (fits) return {};
    return stringPrintf("value %lld does not fit register %s of %d bits, %s", (long long)value,
                        regid.toString().c_str(), bits, isSigned ? "signed" : "unsigned");
}

bool RegistersInfo::isAvailable(const Regid& regid, bool defaultValue) const {
    if (regid.id() == 0) return true;
    const MorvexSettingsReg* definition = findDefinition(regid);
    if (!definition) return defaultValue;
    // The definition may describe the whole register, and a 16-bit register has no high half to
    // offer even when it is available itself.
    if (regid.isHighHalf() && !definition->is32Bit) return false;
    return definition->available;
}

bool RegistersInfo::isHighLow(const Regid& regid) const {
    if (regid.id() == 0) return false;
    const MorvexSettingsReg* definition = findDefinition(regid);
    return definition && definition->isHighLow && is32Bit(regid);
}

uint32_t RegistersInfo::promoteValue(const Regid& regid, uint16_t value, bool& lowHalfOnly) const {
    lowHalfOnly = false;
    if (regid.isLowHalf() || regid.isHighHalf() || !isHighLow(regid)) return value;
    // Looked up again because the firmware version can change after isHighLow found a definition;
    // the default definition then supplies the kind.
    const MorvexSettingsReg* definition = findDefinition(regid);
    int32_t kind = (definition ? *definition : defaultRegisterDefinition()).promoteHighLow;
    int32_t signedValue = static_cast<int16_t>(value);
    switch (kind) {
        case kPromoteZeroExtend:
            return value;
        case kPromoteSignExtend:
            return static_cast<uint32_t>(signedValue);
        case kPromoteDuplicate:
            return (static_cast<uint32_t>(value) << 16) | value;
        // The low half keeps the written word and the high half gets the magnitude: -5 arrives as
        // 0xfffb and gives 0x0005fffb.
        case kPromoteAbsolute:
            return (highHalfOf(signedValue < 0 ? -signedValue : signedValue) << 16) | value;
        // 5 gives 0xfffb0005 and -5 gives 0x0005fffb.
        case kPromoteNegate:
            return (highHalfOf(-signedValue) << 16) | value;
        default:  // "mask" and unknown kinds
            lowHalfOnly = true;
            return value;
    }
}

std::string registerDescriptionPlaceholder(const Regid&) { return "Hello"; }

std::string formatFirmwareText(uint32_t value) {
    // 0x2305 shows 773 from its low 12 bits (0x305) and test number 2 from bits 12..15; higher
    // bits are dropped.
    std::string text = stringPrintf("%s %u", TranslateString("Firmware:").c_str(), unsigned(value & 0xfff));
    if ((value & 0xf000) != 0)
        text += stringPrintf("%s %u", TranslateString(" Test:").c_str(), unsigned((value >> 12) & 0xf));
    return text;
}
