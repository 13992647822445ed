#pragma once
// The bit-list text of a "GUIitem=bitList" line ("title=Status regid=0x40 from=16 to=31
// ledOn=led_orange ledOff=led_grey"): the page that builds a row of LEDs makes its element
// from the text with expandBitList.

#include "settings/MorvexSettingsGUIElement.h"

#include <string>

// Makes `element` a bit-list element from `text`: the default position, the border of the
// "bitList" look (1 when that is not above 0), the text's properties, then "from=" (first
// bit), "to=" (bit count to - from + 1), "ledOn=" and "ledOff=" (the pictures for 1 and 0).
// With `keepPosition` a position in the text is ignored.
void expandBitList(const std::string& text, MorvexSettingsGUIElement& element, bool keepPosition);
