#pragma once
// Style keywords of the description language ("wxST_NO_AUTORESIZE+wxNO_BORDER-wxTE_RICH")
// turned into the toolkit's style bits. Each keyword maps to the toolkit's constant of that
// name as this toolkit version defines it: the numbers of older versions (wxST_DOTS_END was
// 4, now 0x10) are never used.

#include <cstdint>
#include <string>

// Modifies `initial`: "+" separates parts; in a part the first keyword is added, each
// keyword after a "-" removed.
long parseStyleModifiers(const std::string& text, long initial);
// Letter case ignored; empty gives 0; an unknown keyword logs
// "ERROR unknown style modifier (...)" and gives 0.
long styleKeywordValue(const std::string& keyword);
// "wxST_NO_AUTORESIZE+wxNO_BORDER", read once.
long defaultStaticTextStyle();
