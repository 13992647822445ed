#pragma once
// The lit state of a text that shows one bit of a register by its look ("infoBinary"), and
// when its look must be applied. A change of state is applied on several refreshes in a row
// when the control draws its own label (the toolkit may repaint it late), once otherwise;
// an unchanged state applies nothing, so a steady bit never repaints.

#include <cstdint>

class BinaryLamp {
public:
    static constexpr int32_t kOwnLabelRepeats = 8;

    BinaryLamp(int32_t bit, bool inverted, bool ownLabel) : bit_(bit), inverted_(inverted), ownLabel_(ownLabel) {}

    // With the register's value: true when the look of lit() must be applied now.
    bool update(int32_t value) {
        const bool lit = bit_ >= 0 && bit_ < 32 && ((uint32_t(value) >> bit_) & 1u) != 0;
        if ((lit != inverted_) != lit_) {
            lit_ = lit != inverted_;
            countdown_ = ownLabel_ ? kOwnLabelRepeats : 1;
        }
        if (countdown_ == 0) return false;
        --countdown_;
        return true;
    }
    bool lit() const { return lit_; }

private:
    int32_t bit_;
    bool inverted_;
    bool ownLabel_;
    bool lit_ = false;
    int32_t countdown_ = 0;
};
