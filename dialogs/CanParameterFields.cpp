/*
 * Turns a CANParameters record into the texts of the CAN window and back, and lists the channel
 * names to offer. Reading back trims each text, parses it under a limit and writes the value
 * straight into the record, so one refused value does not hold back the others. The small parsers
 * in the unnamed namespace leave their result alone when they fail, which lets the caller keep and
 * report the old value. The channel list depends only on the setting, the adapter's table and the
 * caller's test for free channels.
 */
#include "dialogs/CanParameterFields.h"

#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/PCANPort.h"

#include <cstdlib>

namespace {

// The whole text as a number of the given base, no sign, at most `limit`.
bool readWholeUnsigned(const std::string& text, int base, unsigned long long limit, unsigned long long& value) {
    uint64_t number = 0;
    // A hexadecimal text arrives here without its prefix, so "0x" is put back for the parser:
    // "7ff" is parsed as "0x7ff". `value` is written only on success.
    if (base == 16 ? !parseWholeUnsigned("0x" + text, NumberForm::Hexadecimal, limit, number)
                   : !parseWholeUnsigned(text, NumberForm::Decimal, limit, number))
        return false;
    value = number;
    return true;
}

std::string trimmed(const std::string& text) {
    size_t start = 0;
    skipBlanksAt(text, start);
    std::string rest = text.substr(start);
    trimTrailingBlanks(rest);
    return rest;
}

// Bit rate in kbit/s: "0x" hexadecimal, "true"/"false", or decimal, in that order.
bool readBitRateKbps(const std::string& text, unsigned long long& kbps) {
    // The limit of 1000 is in kbit/s for both notations, so "0x1F4" and "500" both give 500.
    if (auto hex = startsWithNoCase(text, "0x")) return readWholeUnsigned(*hex, 16, 1000, kbps);
    // The comma expression sets the result and then returns true. "false" therefore reads
    // successfully as 0, and it is the caller that refuses 0.
    if (equalsNoCase(text, "true")) return kbps = 1, true;
    if (equalsNoCase(text, "false")) return kbps = 0, true;
    return readWholeUnsigned(text, 10, 1000, kbps);
}

// The prefix is optional and the digits are hexadecimal either way: "124" and "0x124" both give
// 0x124. On failure `id` keeps its value.
bool readIdentifier(const std::string& text, bool extended, uint32_t& id) {
    std::string digits = text;
    if (auto rest = startsWithNoCase(text, "0x")) digits = *rest;
    unsigned long long value = 0;
    // The mark decides the range: "800" is refused as an 11-bit identifier but taken as an
    // extended one.
    if (!readWholeUnsigned(digits, 16, extended ? 0x1FFFFFFFull : 0x7FFull, value)) return false;
    id = uint32_t(value);
    return true;
}

}  // namespace

CanFieldTexts canFieldTexts(const CANParameters& can, const std::string& channel) {
    CanFieldTexts texts;
    texts.channel = channel;
    // Whole kbit/s only: 500000 becomes "500", and a remainder below 1000 bit/s is dropped.
    texts.bitRateKbps = stringPrintf("%u", uint32_t(can.bitRate) / 1000u);
    // The padding shows the identifier's kind: 0x24 appears as "024", or as "00000024" when
    // extended. Only a flag of exactly 1 counts as extended.
    texts.txId = stringPrintf(can.txExtended == 1 ? "%08x" : "%03x", can.txId);
    texts.rxId = stringPrintf(can.rxExtended == 1 ? "%08x" : "%03x", can.rxId);
    texts.txExtended = can.txExtended == 1;
    texts.rxExtended = can.rxExtended == 1;
    return texts;
}

bool readCanFieldTexts(const CanFieldTexts& texts, CANParameters& can, std::string& channel) {
    bool allTaken = true;
    // The channel name is copied as it stands; only the bit rate and the identifiers are checked.
    channel = texts.channel;

    // Trimmed first, so a field holding only blanks counts as empty too.
    const std::string rate = trimmed(texts.bitRateKbps);
    unsigned long long kbps = 0;
    if (rate.empty()) {
        // An empty field keeps the bit rate without complaint.
    } else if (readBitRateKbps(rate, kbps) && kbps > 0) {
        // The adapter runs only its own bit rates: another one would be stored and fail every
        // connect as an unavailable port.
        platform::pcan::BitRateCode code = 0;
        // `kbps` is at most 1000 here, so the product stays within 1000000 and fits the 32-bit
        // type.
        if (pcanBitRateCode(int32_t(kbps * 1000), code)) {
            can.bitRate = int32_t(kbps * 1000);
        } else {
            logPrintf("WARN  CAN parameters: bit rate (%s) is not offered by the adapter, %d kept\n",
                      texts.bitRateKbps.c_str(), int(can.bitRate));
            messageFunction(TranslateString(kCanBitRateRefused) +
                                stringPrintf(" %u kbps, %u kbps kept!", unsigned(kbps), unsigned(can.bitRate / 1000)),
                            TranslateString("Warning"), kMessageIconExclamation | kMessageOk);
            allTaken = false;
        }
    } else {
        // Reached for 0, for text that is no number and for values above 1000. This case is only
        // logged, while a readable rate that the adapter lacks also opens a box.
        logPrintf("WARN  CAN parameters: bit rate (%s) is not 1 to 1000 kbps, %d kept\n", texts.bitRateKbps.c_str(),
                  int(can.bitRate));
        allTaken = false;
    }

    // The reference members lead back into `texts` and `can`, so even a copied Identifier writes
    // to the record itself.
    struct Identifier {
        const char* name;
        const std::string& text;
        bool extended;
        uint32_t& id;
        int32_t& extendedFlag;
    };
    for (Identifier identifier : {Identifier{"TxID", texts.txId, texts.txExtended, can.txId, can.txExtended},
                                  Identifier{"RxID", texts.rxId, texts.rxExtended, can.rxId, can.rxExtended}}) {
        uint32_t id = 0;
        if (readIdentifier(trimmed(identifier.text), identifier.extended, id)) {
            // Identifier and flag change together or not at all; otherwise a 29-bit value could
            // end up beside an 11-bit mark.
            identifier.id = id;
            identifier.extendedFlag = identifier.extended ? 1 : 0;
        } else {
            logPrintf("WARN  CAN parameters: %s (%s) is not a %s identifier, 0x%x kept\n", identifier.name,
                      identifier.text.c_str(), identifier.extended ? "29-bit" : "11-bit", identifier.id);
            allTaken = false;
        }
    }
    return allTaken;
}

std::vector<std::string> canChannelChoices(int32_t dropDownSetting,
                                           const std::function<bool(const std::string& name)>& available) {
    std::vector<std::string> names;
    const bool onlyAvailable = (dropDownSetting & 4) != 0;
    auto offer = [&](const std::string& name) {
        // With bit 2 set and no `available` function, no name passes and the list stays empty.
        if (!onlyAvailable || (available && available(name))) names.push_back(name);
    };
    // The low two bits choose the source apart from the filter: 5 is source 1 with only free
    // channels, 2 is the whole table unfiltered.
    switch (dropDownSetting & 3) {
    case 1:
        for (int bus = 1; bus <= 16; ++bus) offer(stringPrintf("PCAN_USBBUS%d", bus));
        break;
    case 2:
        for (int index = 0; index < kPcanChannelCount; ++index) {
            platform::pcan::Handle handle = 0;
            std::string name;
            // The first index without a channel ends the list; later indexes are not tried.
            if (!pcanChannelByIndex(index, handle, name)) break;
            offer(name);
        }
        break;
    default:
        break;
    }
    return names;
}
