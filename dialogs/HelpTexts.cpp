/*
 * Computes the About box's sizes and assembles the Info window's text. Both functions work only
 * from their arguments, apart from the translation of the Info heading, and keep no state between
 * calls.
 */
#include "dialogs/HelpTexts.h"

#include "core/TextFunctions.h"
#include "core/TranslateString.h"

#include <algorithm>

AboutLayout aboutLayout(const std::string& text, int32_t frameFontHeight, int32_t lookFontHeight, int32_t lookWidth,
                        int32_t lookHeight, int32_t iconWidth) {
    AboutLayout layout;
    // A line count is one more than the newlines, so an empty text still takes one line and a
    // final newline adds an empty one.
    const int32_t lines = int32_t(std::count(text.begin(), text.end(), '\n')) + 1;
    // Negative heights count as 0. Font heights 13 and 16 give lines of 21.
    const int32_t lineHeight = std::max(std::max(frameFontHeight, 0), std::max(lookFontHeight, 0)) + 5;
    layout.textWidth = lookWidth > 0 ? lookWidth : 500;
    // The product is formed in 64 bits so that a very long text cannot overflow before the cap of
    // 30000 applies. A given look height is not capped.
    layout.textHeight = lookHeight > 0 ? lookHeight : int32_t(std::min<int64_t>(int64_t(lineHeight) * lines, 30000));
    // An icon 32 wide puts the text at 48, with a gap of 8 on either side of the icon.
    layout.textX = iconWidth > 0 ? 8 + iconWidth + 8 : 8;
    layout.dialogWidth = layout.textWidth;
    layout.dialogHeight = layout.textHeight + 10;
    return layout;
}

std::string infoText(const InfoTextParts& parts) {
    std::string text = TranslateString("The contents of this window are NOT automatically updated!\n\n");
    text += parts.firmwareText + ", " + parts.valueSource + "\n";
    const RescaleReport& r = parts.rescale;
    text += stringPrintf("Resize: count=%d state=%d delay=%d %d %.1lf %.1lf, initial=%d %d target=%d %d resized=%d %d "
                         "scale=%f %f",
                         int(r.generation), int(r.step), int(r.sizeEvents), int(r.canDialogPending), r.stepStartTime,
                         r.stepEndTime, int(r.initialWidth), int(r.initialHeight), int(r.targetWidth),
                         int(r.targetHeight), int(r.resizedWidth), int(r.resizedHeight), r.scaleX, r.scaleY) +
            "\n";
    text += "Widget: " + parts.fontStatistics + "\n";
    text += "\n";
    for (const std::string& line : parts.startupLines) {
        text += line;
        // Lines that already contain a newline are added unchanged, so they do not cause blank
        // lines.
        if (line.find('\n') == std::string::npos) text += "\n";
    }
    if (!parts.debugText.empty()) text += "\n\n\n\n\nDebug:\n" + parts.debugText + "\n";
    return text;
}
