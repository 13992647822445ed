#include "dialogs/ManualRegisterAccess.h"

#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "core/WidgetHelperText.h"
#include "drive/RegidTextList.h"
#include "drive/ZolmarPort.h"

namespace {

constexpr int32_t kErrorBoxStyle = kMessageIconHand | kMessageCancel;

void errorBox(const char* text) { messageFunction(TranslateString(text), TranslateString("Error"), kErrorBoxStyle); }

bool checkOpen(ZolmarPort& port) {
    if (port.isOpen()) return true;
    errorBox("Drive is offline!");
    return false;
}

// Id 0 is also what a text that names no register gives.
std::optional<Regid> registerOfText(const std::string& text) {
    Regid regid = regidFromText(text);
    if (regid.id() == 0) {
        errorBox("Wrong ID register!");
        return std::nullopt;
    }
    return regid;
}

}  // namespace

std::string manualReadText(const RegistersInfo& info, const Regid& regid, int32_t value, uint32_t raw) {
    const bool wide = info.is32Bit(regid);
    if (info.isUnsigned(regid)) return stringPrintf(wide ? "%u\n(0x%08x)" : "%u\n(0x%04x)", raw, raw);
    // The signed value for both: a negative 16-bit value shows eight hexadecimal digits.
    return stringPrintf(wide ? "%d\n(0x%08x)" : "%d\n(0x%04x)", int(value), uint32_t(value));
}

std::optional<std::string> manualRead(ZolmarPort& port, const std::string& idText) {
    if (!checkOpen(port)) return std::nullopt;
    std::optional<Regid> regid = registerOfText(idText);
    if (!regid) return std::nullopt;
    int32_t value = 0;
    uint32_t raw = 0;
    if (!port.readRegisterLocked(*regid, value, raw, true)) return std::nullopt;
    return manualReadText(port, *regid, value, raw);
}

std::optional<Regid> manualWrite(ZolmarPort& port, const std::string& idText, const std::string& valueText) {
    if (!checkOpen(port)) return std::nullopt;
    std::optional<Regid> regid = registerOfText(idText);
    if (!regid) return std::nullopt;
    int32_t value = 0;
    if (!parseIntegerText(valueText, value, TranslateString("Wrong value!"))) return std::nullopt;
    port.writeAndVerify(*regid, value, false, true);
    return regid;
}
