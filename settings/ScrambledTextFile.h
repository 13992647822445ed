#pragma once
// The scrambled twin of a settings file: a file with the extension "sqs" beside it that
// holds, in a scrambled text form, every line the full read of the settings file and its
// include files interpreted. The settings reader collects the lines and writes the twin
// when "squashMode=" is 1, and reads the twin instead of a missing settings file. A trailer
// with a byte sum and a size makes the reader refuse a twin whose text was changed.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ScrambledTextFile {
public:
    // Where the settings reader takes its lines from.
    enum class Mode { kPlain, kFromTwin, kCollecting };

    static constexpr uint32_t kSeed = 0x9E3779B1u;
    static const std::string& marker();  // 57 bytes
    // Sixteen shifts 0..7 taken three bits at a time from the seed.
    static const std::array<uint8_t, 16>& shiftTable();

    // Maps each byte (tab and control bytes to a blank, bytes above 240 to "?") and adds the
    // shifts from `position` on; unscramble subtracts them and leaves the mapping.
    static void scramble(std::string& line, uint32_t position);
    static void unscramble(std::string& line, uint32_t position);

    void collect(const std::string& line) { lines_.push_back(line); }
    // Writes the collected lines as the twin `name` (beside the old one, renamed over it);
    // false when it could not be written. The lines stay as they were.
    bool writeScrambled(const std::string& name);
    // Loads the twin `name`; true when its header, trailer, byte sum, size and line count
    // hold. The loaded lines are then handed out by readLine.
    bool readScrambled(const std::string& name);
    // From-twin mode: the next loaded line, false after the last. Other modes: the next
    // line of `file` as getLine reads it (at most 4094 characters).
    bool readLine(std::string& line, FILE* file, bool logIt);
    bool hasNextLine() const { return readIndex_ >= 0 && size_t(readIndex_) < lines_.size(); }
    void dropLines() { lines_.clear(); readIndex_ = 0; }

    Mode mode() const { return mode_; }
    void setMode(Mode mode) { mode_ = mode; }
    const std::vector<std::string>& lines() const { return lines_; }
    const std::string& headerText() const { return headerText_; }

private:
    // Adds the bytes (as unsigned values) and the length of a line as written.
    void count(const std::string& line);
    void resetCounts();

    std::vector<std::string> lines_;
    int32_t readIndex_ = 0;
    uint32_t headerLineCount_ = 0;
    uint32_t headerNumber_ = 0;
    uint32_t byteSum_ = 0;
    uint32_t size_ = 0;
    Mode mode_ = Mode::kPlain;
    std::string headerText_;
};
