// Feeds element property texts and CSV rows to the element model: the "GUIitem=" reader,
// the CSV row reader under a header (the first line of the input, its separator guessed),
// single properties, both printers and a second read of what they printed, and the
// bit-list text of a CSV bit-list row.
#include "core/TextFunctions.h"
#include "settings/BitField.h"
#include "settings/BitListText.h"
#include "settings/CaptionFlags.h"
#include "settings/DescriptionLanguage.h"
#include "settings/MorvexSettingsGUIElement.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    MorvexSettingsGUIElement element(text);
    MorvexSettingsGUIElement copy(element);
    copy = element;
    (void)element.printLine();
    const std::string header = MorvexSettingsGUIElement::csvHeaderWithSeparator("", ';');
    MorvexSettingsGUIElement reread;
    reread.interpretCSVLine(header, element.printCSV("", ';'), ';');
    (void)reread.printCSV("", ' ');

    const size_t newline = text.find('\n');
    const std::string titles = text.substr(0, newline);
    const std::string row = newline == std::string::npos ? std::string() : text.substr(newline + 1);
    char separator = guessCsvSeparator(titles, ",;:|");
    if (separator == 0) separator = ';';
    MorvexSettingsGUIElement fromRow;
    fromRow.interpretCSVLine(titles, row, separator);
    std::string bitListText;
    expandBitListItem(fromRow, bitListText);
    MorvexSettingsGUIElement bitList;
    expandBitList(bitListText, bitList, false);
    (void)fromRow.printCSV(titles, separator);

    for (const std::string& name : propertyNames()) {
        MorvexSettingsGUIElement single;
        single.interpretProperty(name, text);
        (void)single.printProperty(name, "=", true, ',', ',', '[');
    }
    BitField bits(text, true);
    CaptionFlags caption(text);
    return 0;
}
