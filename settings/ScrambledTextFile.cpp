#include "settings/ScrambledTextFile.h"

#include "core/FileUtil.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"

namespace {

// "N:M:" with two unsigned 32-bit numbers and nothing after.
bool parseCounts(const std::string& text, uint32_t& first, uint32_t& second) {
    size_t at = 0;
    auto number = [&](uint32_t& value) {
        const size_t start = at;
        uint64_t read = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            read = read * 10 + uint64_t(text[at] - '0');
            if (read > UINT32_MAX) return false;
            ++at;
        }
        if (at == start || at >= text.size() || text[at] != ':') return false;
        ++at;
        value = uint32_t(read);
        return true;
    };
    uint32_t a = 0, b = 0;
    if (!number(a) || !number(b) || at != text.size()) return false;
    first = a;
    second = b;
    return true;
}

std::string countsText(uint32_t first, uint32_t second) { return stringPrintf("%u:%u:", first, second); }

}  // namespace

const std::string& ScrambledTextFile::marker() {
    static const std::string text = "Morvex settings twin: scrambled lines, do not edit here. ";
    return text;
}

const std::array<uint8_t, 16>& ScrambledTextFile::shiftTable() {
    static const std::array<uint8_t, 16> table = [] {
        std::array<uint8_t, 16> shifts{};
        uint32_t c = kSeed;
        for (uint8_t& shift : shifts) {
            if (c == 0) c = kSeed;
            shift = uint8_t(c % 8);
            c >>= 3;
        }
        return shifts;
    }();
    return table;
}

void ScrambledTextFile::scramble(std::string& line, uint32_t position) {
    const auto& shifts = shiftTable();
    for (char& byte : line) {
        unsigned char b = static_cast<unsigned char>(byte);
        if (b < 32) b = ' ';  // the tab too
        else if (b > 240) b = '?';
        byte = char(uint8_t(b + shifts[position]));
        position = (position + 1) % 16;
    }
}

void ScrambledTextFile::unscramble(std::string& line, uint32_t position) {
    const auto& shifts = shiftTable();
    for (char& byte : line) {
        byte = char(uint8_t(static_cast<unsigned char>(byte) - shifts[position]));
        position = (position + 1) % 16;
    }
}

void ScrambledTextFile::count(const std::string& line) {
    for (char byte : line) byteSum_ += static_cast<unsigned char>(byte);
    size_ += uint32_t(line.size());
}

void ScrambledTextFile::resetCounts() {
    headerText_.clear();
    readIndex_ = 0;
    headerLineCount_ = 0;
    headerNumber_ = 0;
    byteSum_ = 0;
    size_ = 0;
}

bool ScrambledTextFile::writeScrambled(const std::string& name) {
    resetCounts();
    const uint32_t lineCount = uint32_t(lines_.size());
    headerText_ = marker() + countsText(lineCount, 0);
    std::string data;
    std::string header = headerText_;
    scramble(header, 0);
    count(header);
    data += header + "\n";
    std::string line;  // one buffer for every line
    for (uint32_t i = 0; i < lineCount; ++i) {
        line = lines_[i];
        scramble(line, i % 16);
        count(line);
        data += line;
        data += '\n';
    }
    std::string trailer = countsText(byteSum_, size_);
    scramble(trailer, lineCount % 16);
    data += trailer + "\n";
    std::string error;
    if (!writeFileReplacing(stripOptionalMarker(name), data, &error)) {
        logPrintf("WARN  scrambled twin %s not written: %s\n", name.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool ScrambledTextFile::readScrambled(const std::string& name) {
    resetCounts();
    lines_.clear();
    // Most set-ups have no twin: a missing one is not an error.
    FILE* file = openFileLogged(name.c_str(), "r", true, false);
    if (!file) return false;
    std::string header;
    bool valid = ::readLine(header, file, true);
    if (valid) {
        count(header);
        std::string plain = header;
        unscramble(plain, 0);
        valid = plain.starts_with(marker()) &&
                parseCounts(plain.substr(marker().size()), headerLineCount_, headerNumber_);
        if (valid) headerText_ = plain;
    }
    std::string line;
    while (valid && ::readLine(line, file, true)) {
        count(line);
        lines_.push_back(line);
    }
    closeFile(file);
    if (!valid || lines_.empty()) {
        lines_.clear();
        return false;
    }
    std::string trailer = lines_.back();
    lines_.pop_back();
    for (char byte : trailer) byteSum_ -= static_cast<unsigned char>(byte);
    size_ -= uint32_t(trailer.size());
    for (size_t i = 0; i < lines_.size(); ++i) unscramble(lines_[i], uint32_t(i % 16));
    unscramble(trailer, uint32_t(lines_.size() % 16));
    uint32_t sum = 0, size = 0;
    if (parseCounts(trailer, sum, size) && sum == byteSum_ && size == size_ && lines_.size() == headerLineCount_) {
        return true;
    }
    lines_.clear();
    return false;
}

bool ScrambledTextFile::readLine(std::string& line, FILE* file, bool logIt) {
    if (mode_ == Mode::kFromTwin) {
        if (readIndex_ < 0 || size_t(readIndex_) >= lines_.size()) return false;
        line = lines_[size_t(readIndex_++)];
        return true;
    }
    return ::readLine(line, file, logIt);
}
