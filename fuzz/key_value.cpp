// KEY=value texts of description files, units and register lists: every reader of the
// extractor, the quote-aware splitter, entity decoding and the CSV separator guess on
// arbitrary input.

#include "core/KeyValueExtractor.h"
#include "core/TextFunctions.h"
#include "drive/RegidText.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Aborts instead of using assert, so a broken rule still ends the run as a crash in a build with
// NDEBUG.
void check(bool condition) {
    if (!condition) std::abort();
}

// Each setting is drawn from the input in a fixed order, so adding, removing or moving a draw
// changes what saved inputs mean. The start position may lie beyond a short text: 64 is possible
// with a text of 3 bytes.
KeyValueExtractor makeExtractor(FuzzedDataProvider& input) {
    KeyValueExtractor extractor;
    extractor.setSequential(input.ConsumeBool());
    extractor.setQuotePairs(input.ConsumeBool());
    extractor.setWarnings(input.ConsumeBool());
    extractor.setSeparator(input.ConsumeIntegral<char>());
    extractor.setPosition(input.ConsumeIntegralInRange<size_t>(0, 64));
    return extractor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    KeyValueExtractor::Options options;
    options.separator = input.ConsumeIntegral<char>();
    options.anchored = input.ConsumeBool();
    options.takeRest = input.ConsumeBool();
    options.skipBlanks = input.ConsumeBool();
    options.bareKey = input.ConsumeBool();
    const char endCharacter = input.ConsumeIntegral<char>();
    const bool splitAtBlanks = input.ConsumeBool();
    KeyValueExtractor extractor = makeExtractor(input);
    const std::string key = input.ConsumeRandomLengthString(12);
    // Must stay the last draw, as it takes every byte that is left. An exhausted input is fine:
    // the provider then returns zeros, false and empty strings.
    const std::string text = input.ConsumeRemainingBytesAsString();
    const size_t end = textEnd(text);

    std::string value;
    if (extractor.extractString(text, key, value, options)) {
        check(extractor.position() <= end);
        check(value.size() <= end);
    }
    double d = 0;
    float f = 0;
    char c = 0;
    int16_t s = 0;
    uint32_t u = 0;
    int32_t a = 0, b = 0, e = 0, g = 0;
    bool flag = false;
    // One extractor serves all these calls, so each starts from whatever state the one before
    // left. Their results are ignored, since a missing key or malformed number is ordinary input.
    extractor.extractDouble(text, key, d);
    extractor.extractFloat(text, key, f);
    extractor.extractChar(text, key, c);
    extractor.extractShort(text, key, s);
    extractor.extractUnsigned(text, key, u);
    extractor.extractInt(text, key, a);
    extractor.extractBool(text, key, flag);
    extractor.extract2Ints(text, key, a, b);
    extractor.extract3Ints(text, key, a, b, e);
    extractor.extract4Ints(text, key, a, b, e, g);
    int32_t ints[5];
    double doubles[5];
    uint8_t bytes[5];
    // The count returned may not exceed the five elements of the array passed in.
    check(extractor.extractNumbers(text, key, ints) <= 5);
    check(extractor.extractDoubles(text, key, doubles) <= 5);
    check(extractor.extractInts(text, key, ints) <= 5);
    check(extractor.extractBytes(text, key, bytes) <= 5);
    Regid regid;
    RegidList regids;
    extractRegid(extractor, text, key, regid);
    extractRegidList(extractor, text, key, regids);
    // Checked whatever the extraction returned, so the list must hold an entry even when the key
    // is absent.
    check(regids.size() >= 1);

    auto pieces = splitQuoted(text, key, endCharacter, splitAtBlanks);
    // No pieces at all is accepted only with an empty key and no splitting at blanks; otherwise
    // even an empty text must yield one.
    check(!pieces.empty() || (key.empty() && !splitAtBlanks));
    std::string decoded = text;
    bool replaced = decodeHtmlEntities(decoded);
    // A replacement must shorten the text, as "&lt;" (4 characters) does in becoming "<"; without
    // one the text must be unchanged.
    check(replaced ? decoded.size() < text.size() : decoded == text);
    char separator = guessCsvSeparator(text, key);
    // The key doubles as the list of candidates, and 0 means that none was chosen.
    check(separator == 0 || key.find(separator) != std::string::npos);
    return 0;
}
