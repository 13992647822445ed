/*
 * Decides what a size event does and tracks the running rescale by target, step and generation.
 */
#include "widgets/MainWindowRescale.h"

#include <algorithm>

MainWindowRescale::Decision MainWindowRescale::decide(ClientSize client, bool allowRescale) {
    if (!allowRescale || initialSize.width <= 0 || initialSize.height <= 0 || resizedSize.width <= 0 ||
        resizedSize.height <= 0)
        return Decision::Nothing;
    if (client.width < kSmallestClientSize || client.height < kSmallestClientSize) return Decision::Nothing;
    if (client == resizedSize) return client == targetSize ? Decision::LayoutOnly : Decision::Nothing;
    if (client == targetSize) return Decision::Nothing;  // that rescale is under way
    // The ratio is taken to the size at start, so successive resizes do not multiply up: 800 to
    // 1200 gives 1.5.
    scaleX = std::clamp(double(client.width) / initialSize.width, kSmallestFactor, kLargestFactor);
    scaleY = std::clamp(double(client.height) / initialSize.height, kSmallestFactor, kLargestFactor);
    ++generation;
    targetSize = client;
    step = 1;
    return Decision::Start;
}

void MainWindowRescale::finish(int32_t finishedGeneration) {
    // A later Start has raised generation, so an overtaken sequence must not reset the step of its
    // successor.
    if (finishedGeneration != generation) return;
    step = 0;
    resizedSize = targetSize;
}
