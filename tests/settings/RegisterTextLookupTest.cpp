/*
 * Checks how lookupRegisterText builds a text key from prefix, register id, half, index and
 * suffix, and how it looks the key up in the UiTextSettings set for the program. When no text is
 * found the key itself is returned and the found flag is false.
 */
#include "settings/RegisterTextLookup.h"

#include "core/UiTextSettings.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class Table : public UiTextSettings {
public:
    // Returns a pointer into the map, or null for an unknown key; the text stays owned by the
    // table.
    const std::string* findTranslation(const std::string& text) const override {
        auto found = texts.find(text);
        return found == texts.end() ? nullptr : &found->second;
    }
    std::map<std::string, std::string> texts{
        {"tip_0x30", "Actual speed"},
        {"tip_0x05_low_unit", "rpm"},
        {"tip_0x820", "Table entry"},
        {"tip_0x821[2]", "Third ramp"},
    };
};

Regid indexed(int32_t id, int32_t index) {
    Regid regid(id);
    regid.setIndexed(true);
    regid.setIndex(index);
    return regid;
}

// An indexed register is looked up under its own key first. "tip_0x820[3]" has no text, so
// "tip_0x820" is tried and the index appended: "Table entry[3]".
TEST(LookupRegisterText, BuildsTheKeyAndFallsBackToTheArrayText) {
    Table table;
    setUiTextSettings(&table);
    struct Case {
        const char* what;
        Regid regid;
        const char* suffix;
        bool translate;
        const char* expected;
        bool found;
    };
    const Case cases[] = {
        {"plain key", Regid(0x30), "", false, "tip_0x30", false},
        {"plain translated", Regid(0x30), "", true, "Actual speed", true},
        {"no text", Regid(0x31), "", true, "tip_0x31", false},
        {"low half with suffix", Regid(0x05 | Regid::kLowHalf), "_unit", true, "rpm", true},
        {"high half key", Regid(0x05 | Regid::kHighHalf), "_unit", false, "tip_0x05_high_unit", false},
        {"indexed key", indexed(0x820, 3), "", false, "tip_0x820[3]", false},
        {"indexed, array text", indexed(0x820, 3), "", true, "Table entry[3]", true},
        {"indexed, own text", indexed(0x821, 2), "", true, "Third ramp", true},
        {"indexed, no text", indexed(0x821, 4), "", true, "tip_0x821[4]", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected flag, so a call that never writes it fails.
        bool found = !c.found;
        EXPECT_EQ(lookupRegisterText("tip_", c.regid, c.suffix, c.translate, &found), c.expected) << c.what;
        EXPECT_EQ(found, c.found) << c.what;
    }
    // The table is a local object; the program-wide pointer must not outlive it.
    setUiTextSettings(nullptr);
}

}  // namespace
