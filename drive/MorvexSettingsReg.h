#pragma once
// One register definition: what a register is (name, width, signedness, access type,
// array size, display format, units, the firmware versions it holds for and how a 16-bit
// write is widened when the register is 32 bits wide). Read from a "regid=" line of the
// description language or built from the drive's own register table; held by value in
// MorvexSettingsRegList and asked through RegistersInfo.

#include "drive/Regid.h"
#include "drive/UnitsSelection.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Access-type codes ("type="). Code 6 has no name.
inline constexpr int32_t kRegisterTypeUnknown = 0;        // "UK"
inline constexpr int32_t kRegisterTypeReadOnly = 1;       // "RO"
inline constexpr int32_t kRegisterTypeWriteOnly = 2;      // "WO"
inline constexpr int32_t kRegisterTypeReadWrite = 3;      // "RW"
inline constexpr int32_t kRegisterTypeFunction = 4;       // "FN"
inline constexpr int32_t kRegisterTypeSpecial = 5;        // "SP"
inline constexpr int32_t kRegisterTypeReadOnlyExtra = 7;  // "RE", also read as "ROe"

// How a 16-bit write to a 32-bit register with isHighLow is widened ("promoteHighLow=").
inline constexpr int32_t kPromoteZeroExtend = 0;  // "zerox"
inline constexpr int32_t kPromoteSignExtend = 1;  // "signx"
inline constexpr int32_t kPromoteDuplicate = 2;   // "duplicate"
inline constexpr int32_t kPromoteAbsolute = 3;    // "absolute"
inline constexpr int32_t kPromoteNegate = 4;      // "negate"
inline constexpr int32_t kPromoteMask = 5;        // "mask": write the low half only

// The two special display formats.
inline constexpr const char* kFormatIp = "!ip!";
inline constexpr const char* kFormatSplitNum = "!splitnum:";

// Units list name -> comma-separated unit names ("unitsList=" of the settings).
using UnitsNameMap = std::map<std::string, std::string>;

// Whether a units definition of this name exists. The settings store installs its units
// table here; until one is installed no unit name is known.
using UnitsDefinitionCheck = bool (*)(const std::string& name);
void setUnitsDefinitionCheck(UnitsDefinitionCheck check);

struct FirmwareRange {
    int32_t from = 0;
    int32_t to = 0;
    bool contains(int32_t version) const { return from <= version && version <= to; }
    bool intersects(const FirmwareRange& other) const { return to >= other.from && other.to >= from; }
};

struct MorvexSettingsReg {
    std::string name;
    Regid regid;
    bool isSigned = true;
    bool is32Bit = true;
    int32_t type = kRegisterTypeReadWrite;
    std::vector<FirmwareRange> firmware;  // versions this definition holds for
    bool available = true;                // false: the port skips the register
    std::string format;
    std::string osciunits;
    std::string floatdivisor;
    std::string decimals;
    UnitsSelection units;
    int32_t array = 0;  // number of array elements, 0: no array
    int32_t save = 0;   // elements collected when register sets are saved
    int32_t show = 0;   // elements the register list window shows
    bool isHighLow = false;
    std::vector<FirmwareRange> deviceid;  // read, copied and dumped; no lookup uses it
    int32_t promoteHighLow = kPromoteMask;

    // Fills this record from one definition line; problems are logged, never fatal.
    void interpret(const std::string& line, const UnitsNameMap& unitsNames);
    // Logs every unit name without a units definition; true when none was missing.
    bool prepareUnits() const;
    // The one-line text form used by the definition list's log lines and warnings.
    std::string dumpText() const;
    bool matchesFirmware(int32_t version) const;
};

// The record with all defaults, used where a register has no definition.
const MorvexSettingsReg& defaultRegisterDefinition();

// "UK", "RO", ... for an access-type code; "??" for codes without a name.
std::string registerTypeName(int32_t code);
// "zerox", "signx", ... for a promotion code; "???" for any other code.
std::string promotionName(int32_t code);

// The format begins with "!splitnum:" or is exactly "!ip!".
bool isSpecialValueFormat(const std::string& format);
// The display text of a value through a definition's format (see the .cpp).
std::string formatSpecialValue(const std::string& format, uint32_t value);
