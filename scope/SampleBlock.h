#pragma once
// One block of captured oscilloscope values: the instants one after the other, each holding
// `channels` values in capture order. The capture engine fills blocks, and the renderer, the
// readouts, the scripts' reads, the data files and the CSV export read them. Whoever shares a
// block between threads guards it with the page's data lock.

#include <cstdint>
#include <vector>


// Values a fixed capture block holds; a file or capture never has more.
inline constexpr uint32_t kSampleBlockCapacity = 5000;

struct SampleBlock {
  std::vector<int32_t> values;  // capacity() values; the first `count` are valid
  double startTime = 0.0;       // seconds since program start, of the first instant
  double sampleInterval = 0.0;  // seconds between two instants
  double endTime = 0.0;         // startTime + instants() * sampleInterval
  uint32_t count = 0;           // values stored, all channels together
  uint32_t channels = 0;        // values per instant

  explicit SampleBlock(uint32_t capacity = 0) : values(capacity, 0) {}

  uint32_t capacity() const { return static_cast<uint32_t>(values.size()); }
  bool empty() const { return count == 0; }
  uint32_t instants() const { return channels == 0 ? 0 : count / channels; }
  // The value of one channel at one instant; the caller keeps both in range.
  int32_t at(uint32_t instant, uint32_t channel) const { return values[instant * channels + channel]; }
  // Clearing gives the array back and empties every field but the capacity.
  void clear() {
    const uint32_t keep = capacity();
    *this = SampleBlock();
    values.assign(keep, 0);
  }
};
