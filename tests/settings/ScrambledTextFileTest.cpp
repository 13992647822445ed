/*
 * Checks the scrambled twin of a settings file: lines are collected, written between a header and
 * a trailer, and read back by another object. Reading accepts the file as a whole or refuses it
 * and keeps no lines. Some bytes are replaced on the way, so the text that comes back can differ
 * from what was collected.
 */
#include "settings/ScrambledTextFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Sends the lines through a file with separate writer and reader objects, so nothing can survive
// in memory only. `loaded` receives the result of the read.
std::vector<std::string> writeAndRead(const TempDir& dir, const std::vector<std::string>& lines, bool* loaded) {
    ScrambledTextFile writer;
    for (const std::string& line : lines) writer.collect(line);
    EXPECT_TRUE(writer.writeScrambled(dir.file("settings.sqs")));
    ScrambledTextFile reader;
    *loaded = reader.readScrambled(dir.file("settings.sqs"));
    reader.setMode(ScrambledTextFile::Mode::kFromTwin);
    std::vector<std::string> read;
    std::string line;
    while (reader.readLine(line, nullptr, false)) read.push_back(line);
    return read;
}

TEST(ScrambledTextFile, MarkerAndShiftTable) {
    EXPECT_EQ(ScrambledTextFile::marker().size(), 57u);
    for (uint8_t shift : ScrambledTextFile::shiftTable()) EXPECT_LT(shift, 8);
    // Tab and 0x01 come back as blanks, 0xf1 and 0xff as "?"; the replacement cannot be undone.
    std::string line = "abc\t\x01\xf1\xff~";
    ScrambledTextFile::scramble(line, 14);  // positions wrap from 15 to 0
    for (char byte : line) {
        // The cast is needed because char may be signed, which would make bytes above 127
        // negative. The lower bound also keeps a scrambled byte from being a line end, which would
        // split the line.
        EXPECT_GE(static_cast<unsigned char>(byte), 32);
        EXPECT_LE(static_cast<unsigned char>(byte), 247);
    }
    ScrambledTextFile::unscramble(line, 14);
    EXPECT_EQ(line, "abc  ??~");
}

TEST(ScrambledTextFile, LinesComeBackWithTheMappingApplied) {
    TempDir dir;
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back("regid=0x" + std::to_string(i) + " name=\"Line " + std::to_string(i) + "\"");
    lines.push_back("title=A\tB");
    // The literal is split because C is a hexadecimal digit and would otherwise be taken into the
    // escape.
    lines.push_back("label=\xf5" "C");
    bool loaded = false;
    const std::vector<std::string> read = writeAndRead(dir, lines, &loaded);
    ASSERT_TRUE(loaded);
    // Indices 40 and 41 are the two lines added after the 40 numbered ones; they are expected in
    // their replaced form.
    lines[40] = "title=A B";
    lines[41] = "label=?C";
    EXPECT_EQ(read, lines);

    // The file: header, data lines, trailer, each ended by "\n", no plain text in it.
    const std::string bytes = dir.read("settings.sqs");
    // 42 data lines plus header and trailer make 44.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 44);
    EXPECT_EQ(bytes.find("regid="), std::string::npos);
}

TEST(ScrambledTextFile, AnEmptyTwinHoldsHeaderAndTrailer) {
    TempDir dir;
    bool loaded = false;
    EXPECT_TRUE(writeAndRead(dir, {}, &loaded).empty());
    EXPECT_TRUE(loaded);
    ScrambledTextFile reader;
    reader.readScrambled(dir.file("settings.sqs"));
    EXPECT_EQ(reader.headerText(), ScrambledTextFile::marker() + "0:0:");
}

TEST(ScrambledTextFile, AChangedTwinIsRefused) {
    TempDir dir;
    ScrambledTextFile writer;
    for (const char* line : {"app=Drive Tool", "units=rpm fromRaw=x*60 toRaw=x/60", "GUI=Motor"}) writer.collect(line);
    ASSERT_TRUE(writer.writeScrambled(dir.file("good.sqs")));
    const std::string good = dir.read("good.sqs");
    // The first byte after the header's line end.
    const size_t firstData = good.find('\n') + 1;
    // Starting at size - 2 skips the line end of the trailer, so the search finds the one closing
    // the last data line; the byte before it is that line's last.
    const size_t lastData = good.rfind('\n', good.size() - 2) - 1;

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    std::string changed = good;
    changed[firstData + 3] = char(changed[firstData + 3] + 1);
    cases.push_back({"one byte of a data line changed", changed});
    changed = good;
    changed[lastData] = char(changed[lastData] - 1);
    cases.push_back({"one byte of the last data line changed", changed});
    changed = good;
    // The length includes the line end, so the whole line goes and the remaining ones stay well
    // formed.
    changed.erase(firstData, good.find('\n', firstData) + 1 - firstData);
    cases.push_back({"a data line deleted", changed});
    // Keeps the header with its line end but no data and no trailer.
    cases.push_back({"header only", good.substr(0, firstData)});
    cases.push_back({"empty file", ""});
    changed = good;
    changed[2] = char(changed[2] + 1);
    cases.push_back({"marker changed", changed});
    changed = good;
    // Inserts a copy of the first data line in front of itself, so each line is valid alone and
    // only their number is wrong.
    changed.insert(firstData, good.substr(firstData, good.find('\n', firstData) + 1 - firstData));
    cases.push_back({"a data line repeated", changed});

    for (const Case& c : cases) {
        dir.write("bad.sqs", c.bytes);
        ScrambledTextFile reader;
        EXPECT_FALSE(reader.readScrambled(dir.file("bad.sqs"))) << c.what;
        EXPECT_TRUE(reader.lines().empty()) << c.what;
    }
    ScrambledTextFile reader;
    // The unchanged bytes load, so the refusals above come from the changes alone.
    EXPECT_TRUE(reader.readScrambled(dir.file("good.sqs")));
    EXPECT_FALSE(reader.readScrambled(dir.file("missing.sqs")));
}

}  // namespace
