#pragma once
// One units definition ("units=" line): how a raw register value is shown and entered in
// physical units: the unit text, a pair of conversion expressions of x (raw to display,
// display to raw) or a divisor or percentage scaling, decimals, a hexadecimal default and
// the unit systems for which it holds. The settings store keeps them in file order; at
// start-up the conversions become items of the global expression list, and the value
// formats of the register fields find a definition by name and unit system.

#include <cstdint>
#include <string>
#include <vector>

class ExpressionItemList;

struct UnitsSystemRange {
    int32_t from = 0;
    int32_t to = 0;
    bool operator==(const UnitsSystemRange&) const = default;
};

class MorvexSettingsUnits {
public:
    MorvexSettingsUnits() = default;
    // Reads one "units=" line; an unrecognised key is logged and ends the reading (the
    // fields read so far stay).
    explicit MorvexSettingsUnits(const std::string& line);

    // One of the ranges contains `system`, or one spans -1 ("system=-1": every system).
    bool holdsForSystem(int32_t system) const;

    std::string name;
    std::string fromRaw;  // expression of x, the raw value, giving the display value
    std::string toRaw;    // expression of x, the display value, giving the raw value
    std::string text;     // the unit shown with the value
    int32_t decimals = 0;
    double floatdivisor = 0.0;  // display = raw / floatdivisor
    int32_t percent100 = 0;     // the raw value that stands for 100 %
    std::vector<UnitsSystemRange> systems;
    int32_t isHex = 0;   // 0 decimal, 1 "%x", 2 "0x%x", 3 "0x%04x"/"0x%08x"
    int32_t oscidiv = 0;
    std::string inFieldText;
    bool isSigned = true;  // set by the units lookup from the register definition
    int32_t fromRawItem = -1;  // compiled items in the global expression list; -1: none
    int32_t toRawItem = -1;

private:
    bool readSystems(const std::string& value);
};

// The first definition named `name` that holds for `system`, or null.
const MorvexSettingsUnits* findUnits(const std::vector<MorvexSettingsUnits>& table, const std::string& name,
                                     int32_t system);

// Adds the conversions of the first 999 definitions to `list` as items whose source texts
// are "units <name>, fromRaw" and "units <name>, toRaw", and stores their indexes (-1 for
// a text that does not parse).
void compileUnitsConversions(std::vector<MorvexSettingsUnits>& table, ExpressionItemList& list);
