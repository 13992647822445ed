#pragma once
// The texts and sizes of the Help menu's windows: the About box's layout and the Info
// window's text (what the program knows of itself, the drive and its start-up warnings).

#include <cstdint>
#include <string>
#include <vector>

struct AboutLayout {
    int32_t textX = 8;
    int32_t textY = 8;
    int32_t textWidth = 500;
    int32_t textHeight = 0;
    int32_t dialogWidth = 500;
    int32_t dialogHeight = 0;
};

// Lines of the text times (the larger font height + 5); a look size above 0 replaces the
// width or height; the text starts right of the icon (0 wide: none); the dialog is 10 higher.
AboutLayout aboutLayout(const std::string& text, int32_t frameFontHeight, int32_t lookFontHeight, int32_t lookWidth,
                        int32_t lookHeight, int32_t iconWidth);

// The main window's rescaling state as the Info window shows it.
struct RescaleReport {
    int32_t generation = 0;
    int32_t step = 0;
    int32_t sizeEvents = 0;
    int32_t canDialogPending = 0;
    double stepStartTime = 0.0;
    double stepEndTime = 0.0;
    int32_t initialWidth = 0, initialHeight = 0;
    int32_t targetWidth = 0, targetHeight = 0;
    int32_t resizedWidth = 0, resizedHeight = 0;
    double scaleX = 1.0, scaleY = 1.0;
};

struct InfoTextParts {
    std::string firmwareText;  // "Firmware ..." of the port's firmware
    std::string valueSource;   // where the shown values come from ("Drive", "File", ...)
    RescaleReport rescale;
    std::string fontStatistics;
    std::vector<std::string> startupLines;  // the start-up warnings, in order
    std::string debugText;                  // the Diagnosis page's, empty without it
};

std::string infoText(const InfoTextParts& parts);
