#pragma once
// Which units convert a register's value: comma-separated names of units definitions for
// the whole register, its high half and its low half. Part of every register definition
// and of every page element; the value formatting and the oscilloscope ask it for the
// unit name of a regid.

#include "drive/Regid.h"

#include <cstdint>
#include <string>
#include <vector>

class UnitsSelection {
public:
    // Setting a text also splits it into its name list (quotes honoured), so that
    // readers on several threads never fill a list.
    void setUnits(const std::string& text);
    void setUnitsHigh(const std::string& text);
    void setUnitsLow(const std::string& text);
    void setDefaultName(const std::string& name) { defaultName_ = name; }

    const std::string& units() const { return units_; }
    const std::string& unitsHigh() const { return unitsHigh_; }
    const std::string& unitsLow() const { return unitsLow_; }
    const std::string& defaultName() const { return defaultName_; }

    // The list for a regid (or its half flags): the low-half list for the flag 0x1000 when
    // the unitsLow text is not empty, the high-half list for 0x2000 when unitsHigh is not
    // empty, else the whole-register list.
    const std::vector<std::string>& nameList(int32_t halfFlags) const;
    // Name i of the regid's list, or the default name when i is out of range.
    std::string unitName(const Regid& regid, int32_t i) const;

private:
    std::string units_, unitsHigh_, unitsLow_;
    std::string defaultName_;
    // Splitting an empty text gives one empty name, so an unset list answers "" for name 0.
    // Unset lists stay empty (every page element has three): nameList answers them with one
    // shared list of one empty name.
    std::vector<std::string> wholeNames_, highNames_, lowNames_;
};
