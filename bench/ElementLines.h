/*
 * Builds a repeatable list of element descriptions by cycling through five templates by index.
 * Nothing random goes in, so equal counts give identical texts and a longer list begins with the
 * shorter one.
 */
#pragma once
// The page description of the element benchmarks: "GUIitem=" lines of the kinds a real
// page mixes (labels, register fields with layouts, bit lists, buttons, conditions).

#include "core/TextFunctions.h"

#include <string>
#include <vector>

// `count` property texts (without "GUIitem=").
inline std::vector<std::string> elementPropertyTexts(int count) {
    std::vector<std::string> texts;
    // `count` must not be negative: the cast would turn -1 into a huge size and reserve would
    // throw. Zero gives an empty list.
    texts.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // A count of 3000 gives 600 of each kind; below five, the later kinds are missing.
        switch (i % 5) {
        case 0:
            texts.push_back(stringPrintf("staticText label=\"Caption %d\" pos=%d,%d size=120,18 colourText=RGB(10,20,30) "
                                         "fontHeight=12 fontWeight=1 tooltip=\"Text number %d\"",
                                         i, i % 700, i % 500, i));
            break;
        case 1:
            // The + 1 keeps register 0 out: ids run from 1 to 0x300, then repeat.
            texts.push_back(stringPrintf("editWriteRead regid=0x%03x pos=%d,%d size=80,20 descWidth=60 unitsWidth=30 "
                                         "decimals=2 floatdivisor=10 label=\"Value %d\" visible=driveOnline",
                                         i % 0x300 + 1, i % 700, i % 500, i));
            break;
        case 2:
            // The start bit stays within 0 to 27 (i = 27 gives bit=27). The doubled percent sign
            // leaves a literal %d in the text; a single one would demand another argument.
            texts.push_back(stringPrintf("editRead regid=0x%03x bit=%d bits=4 isSigned=0 pos=%d,%d "
                                         "colourBack=RGBA(200,200,200,128) format=%%d",
                                         i % 0x100, i % 28, i % 700, i % 500));
            break;
        case 3:
            texts.push_back(stringPrintf("button label=Go%d regid=0x%03x bit=1 action=\"x=1\" pos=%d,%d size=60,24 "
                                         "image=button_up;button_down fontFamily=swiss",
                                         i, i % 0x100, i % 700, i % 500));
            break;
        default:
            // The threshold is the unwrapped index, so conditions differ even where ids repeat.
            texts.push_back(stringPrintf("checkBox regid=0x%03x bitNums=15,1,0 textOn=An textOff=Aus pos=%d,%d "
                                         "step=0,22 condition=\"speed>%d\"",
                                         i % 0x100, i % 700, i % 500, i));
            break;
        }
    }
    return texts;
}
