/*
 * Writes the properties of registers 0 to 255 to a file, one row for each register that has a
 * source. Each number is looked up first among the given definitions and then in the built-in
 * table, and the row is formatted as CSV or as named fields. The loop keeps no state between
 * registers.
 */
#include "drive/RegisterTableDump.h"

#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "drive/MorvexSettingsRegList.h"
#include "drive/ParaTab.h"

bool dumpRegidTable(const std::string& fileName, MorvexSettingsRegList* definitions, int32_t firmwareVersion,
                    bool csv) {
    // The file is closed, and so flushed, when `dump` goes out of scope.
    LogFile dump;
    if (!dump.open(fileName, true)) return false;
    if (csv) dump.writeLine("regid;is32Bit;isSigned;isHighLow;type\n", false);
    for (int32_t number = 0; number < 256; ++number) {
        int32_t is32Bit = 0, isSigned = 0, isHighLow = -1, type = 0;
        std::string promotion = "??";
        // Without a definitions list the pointer stays null and the built-in table is asked for
        // each number.
        const MorvexSettingsReg* definition = definitions ? definitions->findDefinition(Regid(number), firmwareVersion) : nullptr;
        if (definition) {
            is32Bit = definition->is32Bit;
            isSigned = definition->isSigned;
            isHighLow = definition->isHighLow;
            type = definition->type;
            promotion = promotionName(definition->promoteHighLow);
        } else if (const ParaTabEntry* entry = paraTabLookup(Regid(number), true, false)) {
            is32Bit = entry->is32Bit;
            isSigned = entry->isSigned;
            type = entry->type;
        } else {
            continue;
        }
        std::string typeName = registerTypeName(type);
        if (csv)
            dump.printf("0x%02x;%d;%d;%d;%s;%s\n", unsigned(number), int(is32Bit), int(isSigned), int(isHighLow),
                        typeName.c_str(), promotion.c_str());
        else
            dump.printf("regid=0x%02x name=? is32Bit=%d isSigned=%d isHighLow=%d type=%s promoteHighLow=%s\n",
                        unsigned(number), int(is32Bit), int(isSigned), int(isHighLow), typeName.c_str(),
                        promotion.c_str());
    }
    // Also reached when no register had a source, so true does not mean that the file holds rows.
    return true;
}
