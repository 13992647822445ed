#pragma once
// The horizontal zoom of the oscilloscope picture and the stepping of the zoom buttons.
// Levels 1 to 4 zoom in by that whole factor; level 0 and below pick the zoom-out entries
// (0 the last, -1 the one before, ...). An entry may be a spacing in pixels per sample
// instant ("px" prefix), so its factor follows the page's `xstep`; `update` recomputes the
// factors whenever `xstep` changed and disables entries that would not zoom out further
// than the entry after them.

#include <string>
#include <vector>

struct ZoomScale {
    struct Entry {
        float value = 0.0f;
        float effective = 0.0f;  // the factor in force; 0: disabled
        bool perPixelStep = false;
    };

    int level = 1;
    float factor = 1.0f;
    std::vector<Entry> entries;
    const float* step = nullptr;  // the page's xstep: pixels per sample instant at factor 1
    float lastStep = 0.0f;
    bool dirty = true;

    // Appends the entries of a ";"-separated list such as "0.5;px0.25;0.1": each item a
    // number above 0, optionally prefixed with "px"; other items are skipped.
    void addEntries(const std::string& list);
    // Recomputes the entries' factors and `factor` when forced or when `xstep` changed.
    void update(bool force = false);
    // The factor a level would give, without changing the record.
    bool factorOfLevel(int level, float& factorOut) const;
    // Steps `levelInOut` to the next usable level above (up) or below; false when none.
    bool nextLevel(int& levelInOut, bool up) const;
    // Back to level 1, factor 1; the entries are recomputed on the next update.
    void reset();
    // `factor` when above 0, else 1: what drawing and the readouts multiply by.
    float usableFactor() const { return factor > 0.0f ? factor : 1.0f; }

private:
    float currentStep() const { return step != nullptr && *step > 0.0f ? *step : 0.0f; }
    // The factor of an entry level (<= 0) as the entries stand now; false without an entry.
    bool entryFactor(int level, float& factorOut) const;
};

// The zoom buttons' state: the horizontal record, the vertical level and the mode.
enum class ZoomMode { XY = 0, X = 1, Y = 2 };

struct ZoomButtonsState {
    bool zoomInEnabled = false;
    bool zoomOutEnabled = false;
    bool resetEnabled = false;
    std::string zoomInLabel;   // empty: keep the label
    std::string zoomOutLabel;  // empty: keep the label
};

class ZoomControl {
public:
    ZoomControl();
    ZoomScale scale;
    int zoomY = 1;
    ZoomMode mode = ZoomMode::X;

    // One press of "2x" / "1x" / "R". They return true when the vertical level changed
    // (the page then drops the rescale references of its channels).
    bool zoomIn();
    bool zoomOut();
    bool reset();
    ZoomButtonsState buttons(bool canvasAtHome);
    // The vertical level as drawing uses it: at least 1.
    int verticalFactor() const { return zoomY < 1 ? 1 : zoomY; }

private:
    bool horizontal() const { return mode != ZoomMode::Y; }
    bool vertical() const { return mode != ZoomMode::X; }
};
