#pragma once
// What the CAN parameters window shows and takes: the channel, the bit rate in kbit/s and the
// two identifiers as hexadecimal digits with their "CAN ext" marks. The window only holds the
// texts; they reach the main window's record when the user connects over CAN, and a text that
// does not read as a valid value keeps the record's value (logged, never shown in a box).

#include "drive/CANParameters.h"

#include <functional>
#include <string>
#include <vector>

struct CanFieldTexts {
    std::string channel;
    std::string bitRateKbps;  // "500" for 500000 bit/s
    std::string txId;         // hexadecimal digits without "0x": "124", "18ff1234"
    std::string rxId;
    bool txExtended = false;
    bool rxExtended = false;
};

// The texts of a record as the window shows them.
CanFieldTexts canFieldTexts(const CANParameters& can, const std::string& channel);

// Reads the texts into the record. Each value is taken only when it reads whole and is valid:
// a bit rate the adapter offers (5 to 1000 kbit/s, written as decimal, "0x" hexadecimal, or
// "true"/"false"), an identifier of hexadecimal digits up to 0x7FF, or 0x1FFFFFFF when marked
// extended. Values that don't are kept, and one WARN line names each; a bit rate that reads but
// is not the adapter's is also told in a warning box (kCanBitRateRefused). False when anything
// was kept.
bool readCanFieldTexts(const CanFieldTexts& texts, CANParameters& can, std::string& channel);
// The box reads this text, the refused and the kept rate: "...: 300 kbps, 500 kbps kept!".
inline constexpr const char* kCanBitRateRefused = "CAN bit rate not offered by the adapter:";

// The channel names the window offers, by "PCANdropDown=": low two bits 1 the USB channels
// 1 to 16, 2 the whole channel table, else none; bit 2 (value 4) keeps only the channels that
// `available` says are free.
std::vector<std::string> canChannelChoices(int32_t dropDownSetting,
                                           const std::function<bool(const std::string& name)>& available);
// Whether the list is built again: when empty, or every time with bit 2 of the setting.
inline bool canChannelListNeedsRefill(int32_t dropDownSetting, bool listEmpty) {
    return listEmpty || (dropDownSetting & 4) != 0;
}
