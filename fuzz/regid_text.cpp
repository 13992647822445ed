// Register identifier texts from settings, register lists and scripts: parsing never fails,
// printing and the codes of a valid result read back to the same register.

#include "drive/Regid.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Regid regid = Regid::fromText(text);
    const std::string written = regid.toString();
    const std::string error = regid.validate();
    const int32_t code16 = regid.code16();
    const uint32_t code32 = regid.code32();
    check(Regid::sameRegister(regid, regid));
    if (auto expansion = regid.expansion()) {
        for (int32_t value : {0, 1, -1, 127, INT32_MIN, INT32_MAX}) {
            static_cast<RegidExpansionVariableIndex&>(*expansion).setLastValue(value);
            (void)expansion->evaluate();
        }
    }
    if (!error.empty()) return 0;

    // Both codes decode to the same register.
    const Regid from32{int32_t(code32)};
    check(from32.id() == regid.id() && from32.isIndexed() == regid.isIndexed() && from32.index() == regid.index());
    Regid from16;
    from16.setFromCode16(code16);
    check(from16.id() == regid.id() && from16.isIndexed() == regid.isIndexed() && from16.index() == regid.index());
    check(code16 >= 0 && code16 <= 0xffff);

    // The text form reads back, minus what it does not write: overrides of indexed ids and
    // of ids from 0x100, and the high half when both halves are set.
    Regid expected = regid;
    if (regid.isIndexed() || regid.idWithoutHalf() >= 0x100) {
        expected.setSignOverride(0);
        expected.setWidthOverride(0);
    }
    if (regid.isLowHalf() && regid.isHighHalf()) expected.setId(regid.id() & ~Regid::kHighHalf);
    Regid again = Regid::fromText(written);
    check(again == expected);
    check(again.validate().empty());
    check(again.toString() == written);
    return 0;
}
