#pragma once
// When the main window is resized, every window of the program is rescaled by the ratio of
// the new client size to the one at start, in ten steps run one after the other. This is the
// bookkeeping of that: whether a size event starts a rescale, only re-lays out the side bar and
// the notebook, or does nothing, and the state of a running step sequence. The main window
// runs the steps themselves.

#include <cstdint>

struct ClientSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const ClientSize&) const = default;
};

struct MainWindowRescale {
    // Sizes below this (a window being minimised or not yet laid out) never rescale.
    static constexpr int32_t kSmallestClientSize = 100;
    // Factors are kept within these, whatever the window's size.
    static constexpr double kSmallestFactor = 0.25;
    static constexpr double kLargestFactor = 4.0;
    static constexpr int32_t kLastStep = 10;

    enum class Decision { Nothing, LayoutOnly, Start };

    ClientSize initialSize;
    ClientSize resizedSize;
    ClientSize targetSize;
    double scaleX = 1.0;
    double scaleY = 1.0;
    int32_t step = 0;  // 0: idle; else the next step, 1 to kLastStep
    int32_t generation = 0;
    int32_t sizeEvents = 0;
    double stepStartTime = 0.0;
    double stepEndTime = 0.0;

    // The client size at start; also the size of the last completed rescale.
    void start(ClientSize client) { initialSize = resizedSize = targetSize = client; }

    // What a size event with `client` does. Start: the factors, a new generation, the target
    // and step 1 are set; the caller then runs the steps of `generation`.
    Decision decide(ClientSize client, bool allowRescale);
    // The sequence of `generation` ran its last step: the target becomes the resized size.
    void finish(int32_t finishedGeneration);
};
