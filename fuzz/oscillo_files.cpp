// The oscilloscope file reader on arbitrary bytes (text form first, then the binary form),
// and the register lists of the text form. A file that was read must write back in the
// binary form and read again to the same values.

#include "scope/ChannelSourceList.h"
#include "scope/OscilloFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 8 == 7) {
        std::vector<int32_t> codes;
        parseChannelSourceList(bytes, codes, 8);
        return 0;
    }
    OscilloFileHeader header;
    SampleBlock block(kSampleBlockCapacity);
    bool textForm = false;
    if (readOscilloFile(bytes, OscilloFileHeader{}, header, block, &textForm) != OscilloReadResult::ok) {
        check(block.count == 0);
        return 0;
    }
    check(block.count < kSampleBlockCapacity);
    check(block.channels <= 8);
    check(block.count == 0 || (block.channels > 0 && block.count >= block.channels));
    check(header.identifier.back() == 0);

    std::string again;
    appendOscilloHeader(again, header, true);
    check(again.size() == kOscilloHeaderSize);
    if (textForm) return 0;  // a text file carries only the version text as its identifier
    check(appendOscilloSamples(again, header, block.values.data(), block.count, true));
    OscilloFileHeader back;
    SampleBlock backBlock(kSampleBlockCapacity);
    check(readOscilloFile(again, OscilloFileHeader{}, back, backBlock) == OscilloReadResult::ok);
    check(backBlock.count == block.count);
    for (uint32_t i = 0; i < block.count; ++i) check(backBlock.values[i] == block.values[i]);
    return 0;
}
