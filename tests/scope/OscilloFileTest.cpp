/*
 * Pins the saved form of an oscilloscope capture, binary and text, by writing a sample header and
 * nine values, comparing the output with hand-made expectations and reading it back.
 * sampleHeader() and kNineValues are the capture; kTextHeader and kTextSamples are its text form,
 * so a change to one of them needs the same change in its counterpart and in the binary offsets.
 * Refused files are checked by result, by the last log line and by an emptied block. The maker
 * line of the identifier is state shared by the whole process, so the test that changes it puts it
 * back.
 */
#include "scope/OscilloFile.h"

#include "scope/ChannelSourceList.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The logged lines, each with its "\n".
std::vector<std::string> logLines(LogCapture& log) {
    std::vector<std::string> lines;
    const std::string text = log.text();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Moving past the "\n" makes start advance in each round; a last piece without a line end
        // is kept as it stands.
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Little-endian pokes at the offsets of the format, written independently of the encoder.
void put32(std::string& b, size_t at, uint32_t v) {
    // Overwrites only: b must already hold at + 4 bytes, since writing past a string's size is
    // undefined. The lowest byte goes first, so 0x1234 becomes 34 12 00 00.
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
void put16(std::string& b, size_t at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

// A header of a three-channel capture of nine values with a value in every field.
OscilloFileHeader sampleHeader() {
    OscilloFileHeader h;
    h.setIdentifier("Zolmar Antriebssteuerungen GmbH Oscilloscope data V1.0");
    h.udiv = {10000, 10000, 150, 150, 1, 2, 100, -100};
    // The colours run 1 to 11, 100 to 110 and 200 to 210, so a swapped or shifted array shows up
    // in the byte comparison.
    for (int i = 0; i < 11; ++i) {
        h.red[i] = uint8_t(i + 1);
        h.green[i] = uint8_t(100 + i);
        h.blue[i] = uint8_t(200 + i);
    }
    h.comboTimeScaleVal = 5000;
    // Two sources need more than a plain number in the text form: 0x2005 is written as "0x05 H",
    // and 0x80030805 as "0x805[3]", with register 0x805 in the low half, index 3 in the high half
    // and the top bit set. That top bit puts the constant beyond the positive int32_t range, and
    // braces reject such a narrowing without the cast.
    h.comboDataChannelVal = {0x30, 0x31, 0x2005, int32_t(0x80030805U), 0, 0, 0, 0};
    h.comboTriggerEdgeVal = 1;
    h.comboTriggerOnVal = 2;
    h.comboTriggerBufVal = 1000;
    h.comboTriggerRunVal = 2;
    h.triggerLevel = -200;
    h.comboStepVal = 0x31;
    h.step1 = 100;
    h.time1 = 500;
    h.step2 = -100;
    h.time2 = 600;
    h.stepStop = 7;
    h.stepStopTime = 800;
    h.join = 1;
    h.zero = 0;
    h.over = 1;
    h.pos = {0, 100, -100, 200, 0, 0, 0, 5};
    h.numberOfChannelsCaptured = 3;
    h.numberOfValuesCaptured = 9;
    h.speedRPMmax = 3000;
    h.iDevice = 100;
    h.current200percent = 2000;
    h.comboTriggerPreVal = 512;
    h.version = 6;
    h.checkboxChannel = {1, 1, 1, 0, 0, 0, 0, 0};
    h.step2x = 1;
    h.firmware_version = 0x1234;
    h.unitsIndexValueChannel = {0, 1, 2, 0, 0, 0, 0, 3};
    h.xstep = 2.5f;
    h.lineMode = 1;
    h.pointMode = 2;
    h.channelDeltaRefsState = 2;
    h.channelValuesHoldCount = 1;
    h.channelValuesXRef = 400;
    h.channelValuesTimeRefDouble = 1.5;
    h.channelDeltasHoldCount = 2;
    return h;
}

const std::vector<int32_t> kNineValues{1, -2, 3, 40000, -50000, 60000, std::numeric_limits<int32_t>::min(), 0,
                                       std::numeric_limits<int32_t>::max()};

TEST(OscilloFile, BinaryFormIsTheHeaderByteForByteThenTheValues) {
    // The last field poked starts at 0x16C and ends at 0x170, which is 368. The other 428 of the
    // 796 bytes stay zero, and the comparison below demands zeros there from the writer too.
    std::string expected(796, '\0');
    // 54 is 32 characters of maker line plus 22 of version text. The field is 100 bytes long, up
    // to 0x64 where udiv starts, and its remainder is zero.
    std::memcpy(expected.data(), "Zolmar Antriebssteuerungen GmbH Oscilloscope data V1.0", 54);
    const int32_t udiv[8] = {10000, 10000, 150, 150, 1, 2, 100, -100};
    for (int i = 0; i < 8; ++i) put32(expected, 0x64 + 4 * i, uint32_t(udiv[i]));
    // Eleven bytes a colour put the arrays at 0x84, 0x8F and 0x9A and end them at 0xA5; three
    // filler bytes, rgb_filler in the text form, then lead to 0xA8.
    for (int i = 0; i < 11; ++i) {
        expected[0x84 + i] = char(i + 1);
        expected[0x8F + i] = char(100 + i);
        expected[0x9A + i] = char(200 + i);
    }
    put32(expected, 0xA8, 5000);
    put32(expected, 0xAC, 0x30);
    put32(expected, 0xB0, 0x31);
    put32(expected, 0xB4, 0x2005);
    put32(expected, 0xB8, 0x80030805U);
    put32(expected, 0xCC, 1);
    put32(expected, 0xD0, 2);
    put32(expected, 0xD4, 1000);
    put32(expected, 0xD8, 2);
    put32(expected, 0xDC, uint32_t(-200));
    put32(expected, 0xE0, 0x31);
    put32(expected, 0xE4, 100);
    put32(expected, 0xE8, 500);
    put32(expected, 0xEC, uint32_t(-100));
    put32(expected, 0xF0, 600);
    put32(expected, 0xF4, 7);
    put32(expected, 0xF8, 800);
    expected[0xFC] = 1;
    expected[0xFE] = 1;
    const int32_t pos[8] = {0, 100, -100, 200, 0, 0, 0, 5};
    for (int i = 0; i < 8; ++i) put32(expected, 0x100 + 4 * i, uint32_t(pos[i]));
    put32(expected, 0x120, 3);
    put32(expected, 0x124, 9);
    put16(expected, 0x128, 3000);
    put16(expected, 0x12A, 100);
    put16(expected, 0x12C, 2000);
    put32(expected, 0x12E, 512);  // packed: not on a 4-byte boundary
    put32(expected, 0x132, 6);
    // Eight one-byte flags, 0x136 to 0x13D, with the first three set. step2x behind them takes two
    // bytes, which brings the fields back to a 4-byte boundary at 0x140.
    expected[0x136] = expected[0x137] = expected[0x138] = 1;
    put16(expected, 0x13E, 1);
    put32(expected, 0x140, 0x1234);
    expected[0x145] = 1;
    expected[0x146] = 2;
    expected[0x14B] = 3;
    put32(expected, 0x14C, 0x40200000);  // 2.5f
    put32(expected, 0x150, 1);
    put32(expected, 0x154, 2);
    put32(expected, 0x158, 2);
    put32(expected, 0x15C, 1);
    put32(expected, 0x160, 400);
    // The double is poked as two words, low word first, to keep little-endian order. It starts at
    // 0x164, which is no multiple of 8, so a struct that aligned its doubles to 8 bytes would not
    // match.
    put32(expected, 0x164, 0x00000000);  // 1.5 as a double: 0x3FF8000000000000
    put32(expected, 0x168, 0x3FF80000);
    put32(expected, 0x16C, 2);
    for (size_t i = 0; i < kNineValues.size(); ++i) {
        expected.resize(expected.size() + 4);
        put32(expected, 796 + 4 * i, uint32_t(kNineValues[i]));
    }

    std::string written;
    appendOscilloHeader(written, sampleHeader(), true);
    ASSERT_EQ(written.size(), 796u);
    ASSERT_TRUE(appendOscilloSamples(written, sampleHeader(), kNineValues.data(), kNineValues.size(), true));
    // ASSERT rather than EXPECT: the loop below indexes written up to the size of expected and
    // must not run past its end.
    ASSERT_EQ(written.size(), 796u + 36u);
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(uint8_t(written[i]), uint8_t(expected[i])) << "byte " << i;

    // And the hand-made bytes read back into every field.
    LogCapture log;
    OscilloFileHeader header;
    SampleBlock block(kSampleBlockCapacity);
    // Starts as the opposite of the expected answer, so the check fails if the reader leaves it
    // untouched.
    bool text = true;
    ASSERT_EQ(readOscilloFile(expected, OscilloFileHeader{}, header, block, &text), OscilloReadResult::ok);
    EXPECT_FALSE(text);
    EXPECT_EQ(encodeOscilloHeader(header), encodeOscilloHeader(sampleHeader()));
    EXPECT_EQ(block.count, 9u);
    EXPECT_EQ(block.channels, 3u);
    EXPECT_EQ(std::vector<int32_t>(block.values.begin(), block.values.begin() + 9), kNineValues);
}

// The writer's output is compared with this text as a whole, so the order of the lines counts.
// Near the end it differs from the binary order: channelValuesTimeRefDouble, channelValuesXRef and
// channelValuesHoldCount stand here in reverse. Some codes are plain decimal, such as 4660 for
// firmware version 0x1234 and 49 for step source 0x31.
const char* kTextHeader =
    "identifier=Oscilloscope data V1.0\n"
    "udiv=10000 10000 150 150 1 2 100 -100\n"
    "red=1 2 3 4 5 6 7 8 9 10 11\n"
    "green=100 101 102 103 104 105 106 107 108 109 110\n"
    "blue=200 201 202 203 204 205 206 207 208 209 210\n"
    "rgb_filler=0 0 0\n"
    "comboTimeScaleVal=5000\n"
    "comboDataChannelVal=\"0x30\" \"0x31\" \"0x05 H\" \"0x805[3]\" \"0x00\" \"0x00\" \"0x00\" \"0x00\"\n"
    "comboTriggerEdgeVal=1\n"
    "comboTriggerOnVal=\"0x02\"\n"
    "comboTriggerBufVal=1000\n"
    "comboTriggerRunVal=2\n"
    "triggerLevel=-200\n"
    "comboStepVal=49\n"
    "step1=100\n"
    "time1=500\n"
    "step2=-100\n"
    "time2=600\n"
    "stepStop=7\n"
    "stepStopTime=800\n"
    "join=1\n"
    "zero=0\n"
    "over=1\n"
    "trig=0\n"
    "pos=0 100 -100 200 0 0 0 5\n"
    "numberOfChannelsCaptured=3\n"
    "numberOfValuesCaptured=9\n"
    "speedRPMmax=3000\n"
    "iDevice=100\n"
    "current200percent=2000\n"
    "comboTriggerPreVal=512\n"
    "version=6\n"
    "checkboxChannel=1 1 1 0 0 0 0 0\n"
    "step2x=1\n"
    "firmware_version=4660\n"
    "unitsIndexValueChannel=0 1 2 0 0 0 0 3\n"
    "xstep=2.500000\n"
    "lineMode=1\n"
    "pointMode=2\n"
    "channelDeltaRefsState=2\n"
    "channelValuesTimeRefDouble=1.500000\n"
    "channelValuesXRef=400\n"
    "channelValuesHoldCount=1\n"
    "channelDeltasHoldCount=2\n";

const char* kTextSamples =
    "raw=1 -2 3\n"
    "raw=40000 -50000 60000\n"
    "raw=-2147483648 0 2147483647\n";

TEST(OscilloFile, TextFormHasItsFortyFourLinesThenRawLines) {
    std::string written;
    OscilloFileHeader h = sampleHeader();
    appendOscilloHeader(written, h, false);
    EXPECT_EQ(written, kTextHeader);
    ASSERT_TRUE(appendOscilloSamples(written, h, kNineValues.data(), kNineValues.size(), false));
    EXPECT_EQ(written, std::string(kTextHeader) + kTextSamples);

    LogCapture log;
    OscilloFileHeader header;
    SampleBlock block(kSampleBlockCapacity);
    bool text = false;
    ASSERT_EQ(readOscilloFile(written, OscilloFileHeader{}, header, block, &text), OscilloReadResult::ok);
    EXPECT_TRUE(text);
    // The text form carries the version text alone as identifier.
    h.setIdentifier("Oscilloscope data V1.0");
    EXPECT_EQ(encodeOscilloHeader(header), encodeOscilloHeader(h));
    EXPECT_EQ(std::vector<int32_t>(block.values.begin(), block.values.begin() + 9), kNineValues);
    EXPECT_EQ(log.text(), "");

    // An editor's byte-order mark in front changes nothing.
    OscilloFileHeader marked;
    ASSERT_EQ(readOscilloFile("\xEF\xBB\xBF" + written, OscilloFileHeader{}, marked, block, &text), OscilloReadResult::ok);
    EXPECT_TRUE(text);
    EXPECT_EQ(encodeOscilloHeader(marked), encodeOscilloHeader(h));
}

TEST(OscilloFile, TextSamplesNeedChannelsAndLeftoversAreDropped) {
    OscilloFileHeader h = sampleHeader();
    std::string out;
    h.numberOfChannelsCaptured = 0;
    // Raw lines are split by channel count, so nine values over 0 channels have no line length.
    // The call must fail before it appends anything.
    EXPECT_FALSE(appendOscilloSamples(out, h, kNineValues.data(), 9, false));
    EXPECT_TRUE(out.empty());
    h.numberOfChannelsCaptured = 3;
    // Ten values over three channels make 10 / 3 = 3 whole lines, with 10 % 3 = 1 value left over.
    h.numberOfValuesCaptured = 10;
    std::vector<int32_t> ten = kNineValues;
    ten.push_back(99);
    ASSERT_TRUE(appendOscilloSamples(out, h, ten.data(), 10, false));
    EXPECT_EQ(out, kTextSamples);  // the tenth value is not written
    // The header still says 10 while 9 are passed. Written out, that would be a file with fewer
    // values than it declares, which the reader refuses.
    EXPECT_FALSE(appendOscilloSamples(out, h, ten.data(), 9, true));  // fewer values than counted
}

TEST(OscilloFile, TextReaderSkipsCommentsAndTakesKeysOnlyAtWordStarts) {
    LogCapture log;
    OscilloFileHeader defaults = sampleHeader();
    // If the reader took "version=" out of "firmware_version=5", this would turn into 5 instead of
    // staying 77.
    defaults.version = 77;
    std::string text =
        "// saved by hand\n"
        "\n"
        "identifier=Oscilloscope data V1.0\r\n"
        "numberOfChannelsCaptured=2\n"
        "numberOfValuesCaptured=4\n"
        "firmware_version=5\n"  // "version=" stands after "_": not the version key
        "// between\n"
        "raw=1 2\n"
        "\n"
        "// and between samples\r\n"
        "raw=3 4\n";
    OscilloFileHeader header;
    SampleBlock block(kSampleBlockCapacity);
    ASSERT_EQ(readOscilloFile(text, defaults, header, block), OscilloReadResult::ok);
    EXPECT_EQ(header.version, 77u);
    EXPECT_EQ(header.firmware_version, 5u);
    EXPECT_EQ(header.udiv, defaults.udiv);  // text files start from the page's header
    EXPECT_EQ(block.values[3], 4);
}

TEST(OscilloFile, AShortRegisterListEndsTheHeader) {
    LogCapture log;
    // Seven sources where the field needs eight. The two counts stand before the bad line and are
    // already taken, which is why the second error can name 1 value. The identifier x is no
    // hindrance in the text form: the result is badSamples, not badIdentifier.
    std::string text = std::string("identifier=x\nnumberOfChannelsCaptured=1\nnumberOfValuesCaptured=1\n") +
                       "comboDataChannelVal=\"0x30\" \"0x31\" \"0x05\" \"0x06\" \"0x07\" \"0x08\" \"0x09\"\n" +
                       "raw=5\n";
    OscilloFileHeader header;
    SampleBlock block(kSampleBlockCapacity);
    EXPECT_EQ(readOscilloFile(text, OscilloFileHeader{}, header, block), OscilloReadResult::badSamples);
    const std::vector<std::string> lines = logLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.front(),
              "ERROR Bad oscillo file text: comboDataChannelVal=\"0x30\" \"0x31\" \"0x05\" \"0x06\" \"0x07\" \"0x08\" "
              "\"0x09\"\n");
    EXPECT_EQ(lines.back(), "ERROR Unable to read datas from file: unable to read all captured values 1!\n");
    EXPECT_EQ(block.count, 0u);
}

TEST(OscilloFile, ArraysNeedEveryNumberButKeepThoseRead) {
    OscilloFileHeader h;
    // Numbers are stored while the line is parsed, so a false return does not mean an untouched
    // header: after three of eight numbers udiv[2] is already overwritten.
    EXPECT_FALSE(parseOscilloFileHeaderLine(h, "udiv=1 2 3"));
    EXPECT_EQ(h.udiv[2], 3);
    EXPECT_TRUE(parseOscilloFileHeaderLine(h, "pos=1 2 3 4 5 6 7 8"));
    EXPECT_FALSE(parseOscilloFileHeaderLine(h, "nokey=1"));
    EXPECT_FALSE(parseOscilloFileHeaderLine(h, "triggerLevel=abc"));
    // The identifier is bounded: the field keeps its zero byte.
    ASSERT_TRUE(parseOscilloFileHeaderLine(h, "identifier=   " + std::string(300, 'a')));
    EXPECT_EQ(h.identifierText(), std::string(99, 'a'));
}

// Each refusal: its result, its log line, and an empty block.
TEST(OscilloFile, RefusedFiles) {
    auto binaryWith = [](auto change) {
        OscilloFileHeader h = sampleHeader();
        change(h);
        std::string bytes;
        appendOscilloHeader(bytes, h, true);
        // The file holds as many values as its header counts, so the one with 5000 is refused for
        // the count and not for missing data. From 6000 up no values are made, which keeps a huge
        // count from asking for as much memory.
        std::vector<int32_t> values(h.numberOfValuesCaptured < 6000 ? h.numberOfValuesCaptured : 0, 1);
        appendOscilloSamples(bytes, h, values.data(), values.size(), true);
        return bytes;
    };
    // The text header with one more line after it, which the last of a key wins.
    auto withTextLine = [](const std::string& line) { return std::string(kTextHeader) + line + "\n" + kTextSamples; };
    // Several rows sit one step past a limit: 795 bytes against a header of 796; a maker line of
    // 31 characters, which moves the version text from offset 32 to 31; 796 + 35 bytes, one short
    // of the ninth value; 2147483648, one above the largest int32_t. logLine is compared with the
    // last line logged, so a reader that logs more before it still passes.
    struct Case {
        const char* name;
        std::string bytes;
        OscilloReadResult result;
        const char* logLine;
    } cases[] = {
        {"too short", std::string(795, 'x'), OscilloReadResult::noHeader,
         "ERROR Unable to read datas from file: unable to read header!\n"},
        {"short maker line",
         binaryWith([](OscilloFileHeader& h) { h.setIdentifier("Zolmar Antriebssteuerungen GmbHOscilloscope data V1.0"); }),
         OscilloReadResult::badIdentifier, "ERROR Unable to read datas from file: bad header id!\n"},
        {"other version",
         binaryWith([](OscilloFileHeader& h) { h.setIdentifier("Zolmar Antriebssteuerungen GmbH Oscilloscope data V2.0"); }),
         OscilloReadResult::badIdentifier, "ERROR Unable to read datas from file: bad header id!\n"},
        {"5000 values", binaryWith([](OscilloFileHeader& h) { h.numberOfValuesCaptured = 5000; }),
         OscilloReadResult::tooManyValues, "ERROR Unable to read datas from file: too many captured values 5000!\n"},
        {"nine channels", binaryWith([](OscilloFileHeader& h) { h.numberOfChannelsCaptured = 9; }),
         OscilloReadResult::badChannels, "ERROR Unable to read datas from file: bad number of channels 9!\n"},
        {"values without channels", binaryWith([](OscilloFileHeader& h) { h.numberOfChannelsCaptured = 0; }),
         OscilloReadResult::badChannels, "ERROR Unable to read datas from file: bad number of channels 0!\n"},
        {"fewer values than channels",
         binaryWith([](OscilloFileHeader& h) {
             h.numberOfChannelsCaptured = 4;
             h.numberOfValuesCaptured = 3;
         }),
         OscilloReadResult::badChannels, "ERROR Unable to read datas from file: bad number of channels 4!\n"},
        {"xstep not a number", binaryWith([](OscilloFileHeader& h) { h.xstep = std::nanf(""); }),
         OscilloReadResult::badXstep, "ERROR Unable to read datas from file: bad sample spacing!\n"},
        {"xstep too wide", binaryWith([](OscilloFileHeader& h) { h.xstep = 8001.0f; }), OscilloReadResult::badXstep,
         "ERROR Unable to read datas from file: bad sample spacing!\n"},
        {"values cut short", binaryWith([](OscilloFileHeader&) {}).substr(0, 796 + 35),
         OscilloReadResult::badSamples, "ERROR Unable to read datas from file: unable to read all captured values 9!\n"},
        {"text values cut short", std::string(kTextHeader) + "raw=1 2 3\nraw=4 5 6\n", OscilloReadResult::badSamples,
         "ERROR Unable to read datas from file: unable to read all captured values 9!\n"},
        {"text raw line too long", std::string(kTextHeader) + "raw=1 2 3 4\n", OscilloReadResult::badSamples,
         "ERROR Unable to read datas from file: unable to read all captured values 9!\n"},
        {"text raw value not a number", std::string(kTextHeader) + "raw=1 2 x\nraw=1 2 3\nraw=1 2 3\n",
         OscilloReadResult::badSamples,
         "ERROR Unable to read datas from file: unable to read all captured values 9!\n"},
        {"text raw value beyond 32 bits", std::string(kTextHeader) + "raw=1 2 2147483648\nraw=1 2 3\nraw=1 2 3\n",
         OscilloReadResult::badSamples,
         "ERROR Unable to read datas from file: unable to read all captured values 9!\n"},
        // A negative count is named as the file wrote it, not as its 32-bit pattern.
        {"text negative channels", withTextLine("numberOfChannelsCaptured=-1"), OscilloReadResult::badChannels,
         "ERROR Unable to read datas from file: bad number of channels -1!\n"},
        {"text negative values", withTextLine("numberOfValuesCaptured=-5"), OscilloReadResult::tooManyValues,
         "ERROR Unable to read datas from file: too many captured values -5!\n"},
        // The header says how many values the file holds: what follows them is no data to show.
        {"values after the declared ones", binaryWith([](OscilloFileHeader&) {}) + std::string(4, '\0'),
         OscilloReadResult::dataAfterValues, "ERROR Unable to read datas from file: data after the 9 captured values!\n"},
        {"one byte after the declared values", binaryWith([](OscilloFileHeader&) {}) + "x",
         OscilloReadResult::dataAfterValues, "ERROR Unable to read datas from file: data after the 9 captured values!\n"},
        {"bytes after settings without values",
         binaryWith([](OscilloFileHeader& h) { h.numberOfChannelsCaptured = h.numberOfValuesCaptured = 0; }) + "x",
         OscilloReadResult::dataAfterValues, "ERROR Unable to read datas from file: data after the 0 captured values!\n"},
        {"text raw line after the declared ones", std::string(kTextHeader) + kTextSamples + "raw=1 2 3\n",
         OscilloReadResult::dataAfterValues, "ERROR Unable to read datas from file: data after the 9 captured values!\n"},
        {"text zero bytes after the declared values", std::string(kTextHeader) + kTextSamples + std::string(2000, '\0'),
         OscilloReadResult::dataAfterValues, "ERROR Unable to read datas from file: data after the 9 captured values!\n"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        OscilloFileHeader header;
        SampleBlock block(kSampleBlockCapacity);
        // A stale count from an earlier load: the reader has to reset it to 0 on refusal, or old
        // samples would pass as those of the refused file.
        block.count = 7;
        EXPECT_EQ(readOscilloFile(c.bytes, OscilloFileHeader{}, header, block), c.result) << c.name;
        const std::vector<std::string> lines = logLines(log);
        // back() on an empty vector is undefined, so a row that logged nothing must stop the test
        // here.
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(lines.back(), c.logLine) << c.name;
        EXPECT_EQ(block.count, 0u) << c.name;
        EXPECT_EQ(block.channels, 0u) << c.name;
    }
}

TEST(OscilloFile, LimitsThatStillLoad) {
    LogCapture log;
    OscilloFileHeader h = sampleHeader();
    h.numberOfChannelsCaptured = 1;
    h.numberOfValuesCaptured = 4999;
    h.xstep = 0.25f;  // lifted to 1 when applied
    std::vector<int32_t> values(4999);
    for (size_t i = 0; i < values.size(); ++i) values[i] = int32_t(i) - 2000;
    // Both forms must carry the largest count, one below the 5000 that is refused. In binary that
    // is 796 + 4 * 4999 = 20792 bytes, in text one raw line a value.
    for (bool binary : {true, false}) {
        std::string bytes;
        appendOscilloHeader(bytes, h, binary);
        ASSERT_TRUE(appendOscilloSamples(bytes, h, values.data(), values.size(), binary));
        OscilloFileHeader header;
        SampleBlock block(kSampleBlockCapacity);
        ASSERT_EQ(readOscilloFile(bytes, OscilloFileHeader{}, header, block), OscilloReadResult::ok) << binary;
        EXPECT_EQ(block.count, 4999u);
        EXPECT_EQ(block.values[4998], 2998);
    }
    // Settings without values, as a save before any capture writes them.
    h.numberOfChannelsCaptured = 0;
    h.numberOfValuesCaptured = 0;
    std::string bytes;
    appendOscilloHeader(bytes, h, true);
    OscilloFileHeader header;
    SampleBlock block(kSampleBlockCapacity);
    EXPECT_EQ(readOscilloFile(bytes, OscilloFileHeader{}, header, block), OscilloReadResult::ok);
}

// Empty lines and comments may follow the last values of a text file, as they may stand
// between them.
TEST(OscilloFile, CommentsAfterTheLastTextValuesLoad) {
    LogCapture log;
    OscilloFileHeader header;
    SampleBlock block(kSampleBlockCapacity);
    // A blank line ended by CR LF, a comment and an empty line do not count as data, while a
    // further raw line in the same place gives dataAfterValues.
    EXPECT_EQ(readOscilloFile(std::string(kTextHeader) + kTextSamples + "\r\n// end\r\n\n", OscilloFileHeader{}, header,
                              block),
              OscilloReadResult::ok);
    EXPECT_EQ(block.count, 9u);
}

TEST(OscilloFile, AnotherMakerLineOfTheSameLengthLoads) {
    LogCapture log;
    OscilloFileHeader h = sampleHeader();
    // 28 characters and four spaces make 32, so the version text still starts at offset 32. The
    // words in front of it do not decide whether the file loads.
    h.setIdentifier("Another Maker of Drives Ltd.    Oscilloscope data V1.0");
    std::string bytes;
    appendOscilloHeader(bytes, h, true);
    appendOscilloSamples(bytes, h, kNineValues.data(), 9, true);
    OscilloFileHeader header;
    SampleBlock block(kSampleBlockCapacity);
    EXPECT_EQ(readOscilloFile(bytes, OscilloFileHeader{}, header, block), OscilloReadResult::ok);
}

TEST(OscilloFile, MakerLineOfAnotherLengthFailsTheSanityCheck) {
    LogCapture log;
    // 12 characters plus 22 of version text make 34 instead of 54, and the version text would
    // start at 12 instead of 32.
    OscilloFileIdentifier::setMakerLine("Short maker ");
    EXPECT_FALSE(sanityCheckZolmarLoadSaveIdentifier());
    EXPECT_EQ(log.take(),
              "ERROR sanityCheckZolmarLoadSaveIdentifier "
              "(easyLoadSaveIdentifierV1_0.getLength()!=strlen(identifierV1_0))\n");
    OscilloFileIdentifier::setMakerLine("Translated maker line, 32 chars ");
    EXPECT_TRUE(sanityCheckZolmarLoadSaveIdentifier());
    EXPECT_EQ(OscilloFileIdentifier::fullIdentifier(), "Translated maker line, 32 chars Oscilloscope data V1.0");
    // Puts the default maker line back, as the next check shows. The line is static, so tests that
    // run later in the same process would otherwise write and expect the translated one. The
    // checks above use EXPECT, which carries on after a failure, so this call is still reached.
    OscilloFileIdentifier::setMakerLine("");
    EXPECT_EQ(OscilloFileIdentifier::fullIdentifier(), "Zolmar Antriebssteuerungen GmbH Oscilloscope data V1.0");
}

TEST(ChannelSourceList, RegisterTextsAndSourceWords) {
    std::vector<int32_t> codes;
    // Entries may be quoted or bare and parted by more than one space. An indexed register becomes
    // 0x80000000 + index * 0x10000 + register: 0x805[3] gives 0x80030805.
    ASSERT_TRUE(parseChannelSourceList("\"0x30\" \"0x05 H\"  \"0x805[3]\" 0x870312", codes, 4));
    // 0x870312: an extended source word, code 0x8712 (slot 3 dropped): register 0x812 index 7.
    EXPECT_EQ(codes, (std::vector<int32_t>{0x30, 0x2005, int32_t(0x80030805U), int32_t(0x80070812U)}));
    // codes still holds four entries from the call above; ending up with one shows that a parse
    // replaces the list and does not append.
    ASSERT_TRUE(parseChannelSourceList("\"0x02\"", codes, 1));
    EXPECT_EQ(codes, std::vector<int32_t>{2});
    // The count must match exactly: two entries are too few for 3, and four are too many.
    EXPECT_FALSE(parseChannelSourceList("\"0x30\" \"0x31\"", codes, 3));
    EXPECT_FALSE(parseChannelSourceList("\"0x30\" \"0x31\" \"0x32\" \"0x33\"", codes, 3));
}

}  // namespace
