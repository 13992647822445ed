#pragma once
// The bit-list text of a "GUIitem=bitList" line ("title=Status regid=0x40 from=16 to=31
// ledOn=led_orange ledOff=led_grey"): the page that builds a row of LEDs makes its element
// from the text with expandBitList; a bit-list row of a CSV table is turned into such a
// text by expandBitListItem.

#include "settings/MorvexSettingsGUIElement.h"

#include <string>

// Makes `element` a bit-list element from `text`: the default position, the border of the
// "bitList" look (1 when that is not above 0), the text's properties, then "from=" (first
// bit), "to=" (bit count to - from + 1), "ledOn=" and "ledOff=" (the pictures for 1 and 0).
// With `keepPosition` a position in the text is ignored.
void expandBitList(const std::string& text, MorvexSettingsGUIElement& element, bool keepPosition);

// Appends the element's bit-list properties to `output` as a bit-list text (" regid=...
// bit=... bits=... pos=... size=... border=... title=... format=... where=... ledOn=...
// ledOff=... clickable=... regidExtension=...", each only when the element holds a value),
// so that a bit-list row of a CSV table records the text a "GUIitem=bitList" line would.
void expandBitListItem(const MorvexSettingsGUIElement& element, std::string& output);
