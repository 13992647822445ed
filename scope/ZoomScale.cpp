/*
 * Steps the scope picture through its zoom factors, horizontally by a level and vertically by a
 * whole number from 1 to 4. Horizontal levels 1 to 4 are the factor itself, while level 0 and
 * below pick zoom-out entries from the end of a configured list. ZoomScale::update turns those
 * entries into effective factors for the current step and must run before nextLevel or
 * entryFactor, which read them. ZoomControl does this, then moves one or both directions and
 * derives the button states.
 */
#include "scope/ZoomScale.h"

#include "core/NumberText.h"

#include <cstdio>

namespace {

// Splits at ";" outside double quotes.
std::vector<std::string> splitItems(const std::string& list) {
    // Starts with one empty item so that back() is valid; an empty list therefore yields one empty
    // item. Quotes stay in the text.
    std::vector<std::string> items(1);
    bool quoted = false;
    for (char c : list) {
        if (c == '"') quoted = !quoted;
        if (c == ';' && !quoted) {
            items.emplace_back();
        } else {
            items.back() += c;
        }
    }
    return items;
}

// value / step, nudged up so that the result times step never falls short of value.
float perPixelFactor(float value, float step) {
    // The step must be positive, which both callers check. A value of 2 at step 4 gives 0.5.
    float f = value / step;
    if (value > f * step) f += 0.00001f;
    return f;
}

std::string formatFactor(float factor) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(factor));
    return text;
}

}  // namespace

// Appends to the existing entries, where order matters because the last one becomes level 0. The
// prefix px marks a value in pixels per step, to be divided by the step later. Items that give no
// positive number are skipped silently.
void ZoomScale::addEntries(const std::string& list) {
    for (const std::string& item : splitItems(list)) {
        const char* text = item.c_str();
        bool perPixel = false;
        if (item.size() >= 2 && item[0] == 'p' && item[1] == 'x') {
            perPixel = true;
            text += 2;
        }
        const char* end = nullptr;
        const double value = scanDouble(text, &end);
        if (end == nullptr || !(value > 0.0)) continue;
        entries.push_back(Entry{static_cast<float>(value), static_cast<float>(value), perPixel});
        dirty = true;
    }
}

// Does nothing while step and entries are unchanged. A change of level alone is not noticed, so
// callers that set level must pass force.
void ZoomScale::update(bool force) {
    const float s = currentStep();
    if (!force && !dirty && s == lastStep) return;
    lastStep = s;
    dirty = false;
    for (Entry& entry : entries) {
        if (!entry.perPixelStep) {
            entry.effective = entry.value;
        } else if (s > 0.0f) {
            entry.effective = perPixelFactor(entry.value, s);
        } else {
            // Without a positive step a per-pixel entry has no factor, so the zoom falls back to
            // level 1. This also leaves dirty set, so the next update calculates again.
            reset();
        }
    }
    // Zoom-out entries must shrink strictly from the last one backwards, all below 1.
    float minimum = 1.0f;
    // An effective factor of 0 takes an entry out of use, and nextLevel steps over it. For 0.25,
    // 0.5, 0.5 the last is kept, the middle one becomes 0 as it is not smaller, and 0.25 is kept.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->effective == 0.0f) continue;
        if (it->effective < minimum) {
            minimum = it->effective;
        } else {
            it->effective = 0.0f;
        }
    }
    float f = 0.0f;
    if (level >= 1 && level <= 4) {
        factor = static_cast<float>(level);
    } else if (entryFactor(level, f)) {
        factor = f;
    }
}

// With three entries, level 0 is index 2, level -2 is index 0 and level -3 fails. Success can
// still deliver 0 for an entry out of use, so callers looking for a usable level must test for it.
bool ZoomScale::entryFactor(int entryLevel, float& factorOut) const {
    const long index = static_cast<long>(entries.size()) - 1 + entryLevel;
    if (entryLevel > 0 || index < 0) return false;
    factorOut = entries[static_cast<size_t>(index)].effective;
    return true;
}

// Calculates from the configured value and the present step instead of the effective factor, so it
// does not depend on an earlier update.
bool ZoomScale::factorOfLevel(int ofLevel, float& factorOut) const {
    if (ofLevel >= 1 && ofLevel <= 4) {
        factorOut = static_cast<float>(ofLevel);
        return true;
    }
    const long index = static_cast<long>(entries.size()) - 1 + ofLevel;
    if (ofLevel > 4 || index < 0) return false;
    const Entry& entry = entries[static_cast<size_t>(index)];
    if (!entry.perPixelStep) {
        factorOut = entry.value;
        return true;
    }
    const float s = currentStep();
    if (s <= 0.0f) return false;
    factorOut = perPixelFactor(entry.value, s);
    return true;
}

// The level passed in changes only on success. The search ends at level 4 upwards and at the first
// entry downwards, and gives up after 98 steps.
bool ZoomScale::nextLevel(int& levelInOut, bool up) const {
    int candidate = levelInOut;
    for (int tries = 0; tries < 98; ++tries) {
        candidate += up ? 1 : -1;
        float f = 0.0f;
        if (candidate >= 1 && candidate <= 4) {
            f = static_cast<float>(candidate);
        } else if (!entryFactor(candidate, f)) {
            return false;
        }
        if (f != 0.0f) {
            levelInOut = candidate;
            return true;
        }
    }
    return false;
}

void ZoomScale::reset() {
    level = 1;
    factor = 1.0f;
    lastStep = 0.0f;
    dirty = true;
}

ZoomControl::ZoomControl() = default;

// True means the vertical factor moved. From level 1 with both directions active, level and zoomY
// both go to 2; from level 0 only the level moves, to 1.
bool ZoomControl::zoomIn() {
    if (horizontal()) {
        scale.update();
        int next = scale.level;
        if (scale.nextLevel(next, true)) {
            const int previous = scale.level;
            scale.level = next;
            scale.update(true);
            // Out of a zoomed-out picture, only the horizontal direction moves.
            if (previous < 1) return false;
        }
    }
    if (vertical() && zoomY < 4) {
        ++zoomY;
        return true;
    }
    return false;
}

bool ZoomControl::zoomOut() {
    if (horizontal()) {
        scale.update();
        int next = scale.level;
        if (scale.nextLevel(next, false)) {
            scale.level = next;
            scale.update(true);
            // Tests the new level where zoomIn tests the old one, so the two mirror each other:
            // going from 1 to 0 leaves zoomY alone, just as going from 0 to 1 does.
            if (scale.level < 1) return false;
        }
    }
    if (vertical() && zoomY > 1) {
        --zoomY;
        return true;
    }
    return false;
}

bool ZoomControl::reset() {
    scale.reset();
    zoomY = 1;
    return true;
}

// Labels show the factor the next press would give, the horizontal one taking precedence:
// "2.000000" from level 1, or plain "2" when only the vertical direction can move.
ZoomButtonsState ZoomControl::buttons(bool canvasAtHome) {
    scale.update();
    ZoomButtonsState state;
    int up = scale.level;
    int down = scale.level;
    const bool hasUp = scale.nextLevel(up, true);
    const bool hasDown = scale.nextLevel(down, false);
    const bool xUp = horizontal() && (scale.level < 4 || hasUp);
    const bool xDown = horizontal() && (scale.level > 1 || hasDown);
    const bool yUp = vertical() && zoomY < 4;
    const bool yDown = vertical() && zoomY > 1;
    state.zoomInEnabled = xUp || yUp;
    state.zoomOutEnabled = xDown || yDown;
    float f = 0.0f;
    if (xUp) {
        state.zoomInLabel = formatFactor(hasUp && scale.factorOfLevel(up, f) ? f : 0.0f);
    } else if (yUp) {
        state.zoomInLabel = std::to_string(zoomY + 1);
    }
    if (xDown) {
        state.zoomOutLabel = formatFactor(hasDown && scale.factorOfLevel(down, f) ? f : 0.0f);
    } else if (yDown) {
        state.zoomOutLabel = std::to_string(zoomY - 1);
    }
    // The exact float comparison works because level 1 and reset both assign exactly 1.
    state.resetEnabled = !(scale.factor == 1.0f && zoomY == 1 && canvasAtHome);
    return state;
}
