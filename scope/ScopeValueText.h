#pragma once
// The texts of the oscilloscope's readouts and exports: a captured raw value as a text, raw
// or in the channel's units (speed in RPM, current in A, a definition's float divisor, a
// units definition); times in milliseconds; and reading such texts back as numbers for the
// delta readouts. The canvas readouts and the CSV export use them; no window here.

#include "drive/Regid.h"
#include "settings/MorvexSettingsUnits.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class RegistersInfo;
struct MorvexSettingsReg;

// The drive's scaling registers as the page keeps them (206, 198, 217), or as a loaded file
// brought them.
struct ScopeDriveScaling {
    int32_t speedRPMmax = 0;
    int32_t iDevice = 0;
    int32_t current200percent = 0;
    bool operator==(const ScopeDriveScaling&) const = default;
};

// Everything a value text needs besides the value. The page resolves the two records for a
// channel (channelUnits, and the register definition at the drive's firmware) before asking.
struct ScopeValueInputs {
    std::optional<MorvexSettingsUnits> units;           // the channel's units for the asked system
    const MorvexSettingsReg* definition = nullptr;      // the register's definition, half flags removed
    const RegistersInfo* info = nullptr;                // width and signedness for the units format
    ScopeDriveScaling scaling;
};

// The text of raw value `v` of register `regid`. Without units: the value (through the
// units' raw-to-display expression when it has one, rounded) as "%d". With units: speed
// channels in RPM, current channels in A, a definition's float divisor with its decimals,
// else the units definition's format; " RPM" / " A" only with the suffix.
std::string valueText(const Regid& regid, int32_t v, bool withUnits, bool withSuffix, const ScopeValueInputs& inputs);

// The units definition of a channel: name number `unitsIndex` of the source definition's
// units list for the regid's half, looked up in units system `system`; without a source
// definition, or when that name finds nothing, the register's default units for the drive
// (`info`). `table` defaults to the settings store's units.
std::optional<MorvexSettingsUnits> channelUnits(const MorvexSettingsReg* sourceDefinition, const Regid& regid,
                                                int32_t unitsIndex, int32_t system, const RegistersInfo* info,
                                                const std::vector<MorvexSettingsUnits>* table = nullptr);

// The inputs of a channel's value texts, the one place that resolves them for the readouts and
// the CSV export alike: its units (channelUnits above) and its source's definition.
ScopeValueInputs channelValueInputs(const MorvexSettingsReg* sourceDefinition, const Regid& regid, int32_t unitsIndex,
                                    int32_t system, const RegistersInfo* info, const ScopeDriveScaling& scaling,
                                    const std::vector<MorvexSettingsUnits>* table = nullptr);

// The unit shown beside a channel: the units' display text when `preferText` and it is not
// empty, else their name; translated. Empty without units.
std::string channelUnitsText(const std::optional<MorvexSettingsUnits>& units, bool preferText);

// A time in ms for the readouts: two decimals below 10 ms, one below 100 ms, else whole
// ms; non-negative times get a leading blank. `ti` is the time cut toward zero.
std::string formatMilliseconds(double t, int32_t ti);
std::string formatMilliseconds(double t);

// Reads a readout text up to its first blank: "0x" hexadecimal, else (after an optional
// "0z") a decimal number. `i` is the value rounded half away from zero (saturated).
bool parseReadoutNumber(const std::string& text, int32_t& i, double& d);
// Consecutive digits after the first "." (else the first ","); 0 without either.
int32_t countDecimals(const std::string& text);
// Index of the first blank or tab, or the length.
size_t firstBlankPosition(const std::string& text);

// The delta readout of a channel from the current and the reference value texts: the
// difference (or, without `absDelta`, the current number) in the current text's notation
// and with its unit. None when either text is no number: the caller then shows the raw
// difference through valueText.
std::optional<std::string> deltaReadoutText(const std::string& current, const std::string& reference, bool absDelta);

// Round half away from zero into the int32 range (NaN gives 0). Products of drive values are
// formed in 64 bits or as doubles and pass through here, never through a plain cast.
int32_t roundToInt32(double value);
