#include "scope/ChannelSourceList.h"

#include "core/TextFunctions.h"
#include "core/WidgetHelperText.h"
#include "drive/Regid.h"
#include "drive/RegidTextList.h"
#include "scope/CaptureSource.h"

namespace {

// Only a word written with "0x" is a source word: a plain "1b" stays a register text.
bool decodeSourceWordText(const std::string& text, Regid& regid) {
    size_t at = 0;
    skipBlanksAt(text, at);
    if (!startsWithNoCase(text.substr(at), "0x")) return false;
    return parseCaptureSourceHex(text, regid);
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
