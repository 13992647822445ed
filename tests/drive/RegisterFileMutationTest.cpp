// The binary register-file reader against a decoder written from the file layout
// (tests/support/RegisterFileReference.h): thousands of random mutations of the example's
// own register file, each refused whole (nothing in the maps, the place named) or read
// exactly as the decoder reads it. A reader that falls back into step after a damaged
// length, or passes over what it does not know, reads values the file never held.

#include "drive/ZolmarLoadSave.h"
#include "tests/support/ExamplesFolder.h"
#include "tests/support/RegisterFileReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readExample(const std::string& name) {
    std::ifstream in(examplesFolder() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The example file as version 1.1: each record followed by a type byte (read-write).
std::string asVersion11(const std::string& v10) {
    std::string out = v10.substr(0, 32) + "Drive data V1.1" + std::string(1, '\0');
    for (size_t at = 48; at + 4 <= v10.size();) {
        const size_t length = size_t(uint8_t(v10[at + 2])) << 8 | uint8_t(v10[at + 3]);
        out += v10.substr(at, 4 + length) + std::string(1, '\x03');
        at += 4 + length;
    }
    return out;
}

// The offsets of the records of an undamaged file (version 1.1: with their type byte).
std::vector<size_t> recordOffsets(const std::string& bytes, bool withType) {
    std::vector<size_t> offsets;
    for (size_t at = 48; at + 4 <= bytes.size();) {
        offsets.push_back(at);
        at += 4 + (size_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3])) + (withType ? 1 : 0);
    }
    return offsets;
}

// One to three random changes: a byte changed, bytes deleted, bytes inserted, the file cut,
// a record's length field set to a small number (the damage that puts a reader out of step),
// or a record's register made a half of itself, in whichever length the record has.
std::string mutate(std::string bytes, std::mt19937& random) {
    auto below = [&](size_t n) { return n == 0 ? size_t(0) : size_t(random() % n); };
    const bool withType = bytes.compare(32, 15, "Drive data V1.1") == 0;
    const std::vector<size_t> records = recordOffsets(bytes, withType);
    const int changes = 1 + int(random() % 3);
    // A half made first, before other damage moves the records.
    if (random() % 4 == 0 && !records.empty()) {
        const size_t at = records[below(records.size())];
        const char halves[] = {0x10, 0x20, 0x30};  // low, high or both halves
        bytes[at] = halves[below(3)];
    }
    for (int i = 0; i < changes && !bytes.empty(); ++i) {
        switch (random() % 6) {
            case 0:
                bytes[below(bytes.size())] = char(random());
                break;
            case 1:
                bytes.erase(below(bytes.size()), 1 + below(8));
                break;
            case 2:
                bytes.insert(below(bytes.size() + 1), std::string(1 + below(8), char(random())));
                break;
            case 3:
                bytes.resize(below(bytes.size()));
                break;
            case 4: {
                // Somewhere in the records, a 16-bit field set to 0 to 8.
                const size_t at = 48 + below(bytes.size() > 50 ? bytes.size() - 50 : 0);
                if (at + 1 < bytes.size()) {
                    bytes[at] = 0;
                    bytes[at + 1] = char(below(9));
                }
                break;
            }
            default:  // one bit of the records flipped
                if (bytes.size() > 48) bytes[48 + below(bytes.size() - 48)] ^= char(1 << below(8));
                break;
        }
    }
    return bytes;
}

struct Tally {
    int refused = 0;
    int read = 0;
};

void checkAgainstReference(const std::string& bytes, Tally& tally) {
    const ReferenceRegisters reference = referenceDecode(bytes);
    if (reference.outcome == ReferenceRegisters::Outcome::TextForm) return;
    RegisterMaps maps;
    maps.values16[Regid(0x99)] = 1;  // a read starts from empty maps
    double version = 0;
    std::string problem;
    const int result = ZolmarLoadSave::registersFromBytesToMaps(bytes, maps, &version, &problem);
    if (reference.outcome == ReferenceRegisters::Outcome::Refused) {
        ++tally.refused;
        ASSERT_NE(result, 0) << "read a file the layout refuses";
        EXPECT_TRUE(maps.empty() && maps.types.empty());
        EXPECT_FALSE(problem.empty());
        return;
    }
    ++tally.read;
    ASSERT_EQ(result, 0) << "refused a file the layout reads: " << problem;
    EXPECT_DOUBLE_EQ(version, reference.version);
    EXPECT_TRUE(sameAsReference(maps, reference));
}

}  // namespace

TEST(RegisterFileMutation, TheExampleFileReadsAsTheLayoutSays) {
    const std::string v10 = readExample("conveyor-x1.qrf");
    ASSERT_GT(v10.size(), 48U);
    for (const std::string& file : {v10, asVersion11(v10)}) {
        const ReferenceRegisters reference = referenceDecode(file);
        ASSERT_EQ(reference.outcome, ReferenceRegisters::Outcome::Read);
        EXPECT_EQ(reference.values16.size() + reference.values32.size(), 228U);
        RegisterMaps maps;
        ASSERT_EQ(ZolmarLoadSave::registersFromBytesToMaps(file, maps, nullptr), 0);
        EXPECT_TRUE(sameAsReference(maps, reference));
    }
}

TEST(RegisterFileMutation, EveryMutantIsRefusedOrReadAsTheLayoutSays) {
    const std::string v10 = readExample("conveyor-x1.qrf");
    const std::string v11 = asVersion11(v10);
    Tally tally;
    std::mt19937 random(58);
    for (int i = 0; i < 6000; ++i) {
        const std::string mutant = mutate(i % 2 ? v11 : v10, random);
        SCOPED_TRACE("mutant " + std::to_string(i));
        checkAgainstReference(mutant, tally);
        if (HasFatalFailure() || HasNonfatalFailure()) {
            std::ostringstream hex;
            for (size_t k = 48; k < std::min<size_t>(mutant.size(), 96); ++k) hex << std::hex << int(uint8_t(mutant[k])) << ' ';
            FAIL() << "mutant " << i << " of " << mutant.size() << " bytes, records begin: " << hex.str();
        }
    }
    // Both sides of the property are exercised.
    EXPECT_GT(tally.refused, 1000);
    EXPECT_GT(tally.read, 200);
}

// The damage the earlier reader let through: the first record's length 2 made 4 (byte 51),
// and one byte of the records deleted. Both put every later record out of step.
TEST(RegisterFileMutation, ALengthOrAByteOutOfStepRefusesTheWholeFile) {
    const std::string v10 = readExample("conveyor-x1.qrf");
    std::string longer = v10;
    ASSERT_EQ(longer[51], '\x02');
    longer[51] = '\x04';
    std::string shorter = v10;
    shorter.erase(60, 1);
    for (const std::string& file : {longer, shorter}) {
        RegisterMaps maps;
        EXPECT_NE(ZolmarLoadSave::registersFromBytesToMaps(file, maps, nullptr), 0);
        EXPECT_TRUE(maps.empty());
        EXPECT_EQ(referenceDecode(file).outcome, ReferenceRegisters::Outcome::Refused);
    }
}
