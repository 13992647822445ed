#include "scope/ChannelSourceList.h"

#include "core/TextFunctions.h"
#include "core/WidgetHelperText.h"
#include "drive/Regid.h"
#include "drive/RegidTextList.h"

namespace {

// A capture source word in hexadecimal: optional blanks, "0x", hexadecimal digits, optional
// blanks, nothing else. Words 0x800000..0xFFFFFF are extended sources: the register's
// 16-bit code is bits 16..23 and 0..7 (bits 8..15 are the slot index). Any other value is
// no source word, so a plain "0x1b" stays a register text.
bool decodeSourceWordText(const std::string& text, Regid& regid) {
    size_t at = 0;
    skipBlanksAt(text, at);
    if (at + 2 > text.size() || text[at] != '0' || (text[at + 1] != 'x' && text[at + 1] != 'X')) return false;
    at += 2;
    uint64_t word = 0;
    size_t digits = 0;
    for (; at < text.size(); ++at, ++digits) {
        const char c = text[at];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) break;
        if (word <= 0xFFFFFFFFULL) word = word * 16 + uint64_t(digit);
    }
    if (digits == 0) return false;
    skipBlanksAt(text, at);
    if (at != text.size()) return false;
    if (word < 0x800000 || word > 0xFFFFFF) return false;
    regid.setFromCode16(int32_t(((word >> 16) & 0xFF) * 256 + (word & 0xFF)));
    return true;
}

}  // namespace

bool parseChannelSourceList(const std::string& text, std::vector<int32_t>& codes, size_t count) {
    std::vector<std::string> items = splitString(text, "", 0, true);
    for (std::string& item : items) {
        Regid regid;
        if (decodeSourceWordText(item, regid)) item = stringPrintf("0x%x", regid.code32());
    }
    return regidsFromTexts(items, codes, count);
}
