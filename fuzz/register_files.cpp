// The readers of register files on arbitrary bytes: register data files (binary 1.0 and
// 1.1 and the text form), drive value files, register list files and the limits file. A
// register data file that was read must write back and read again, and a binary one must
// be read exactly as the decoder written from the file layout reads it, or refused where
// that decoder refuses it.

#include "drive/DriveValueFile.h"
#include "drive/RegisterMinMax.h"
#include "drive/RegistersInfo.h"
#include "drive/ZolmarLoadSave.h"
#include "tests/support/RegisterFileReference.h"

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
    switch (data[0] % 4) {
        case 0: {
            RegisterMaps maps;
            double version = 0;
            std::string problem;
            int result = ZolmarLoadSave::registersFromBytesToMaps(bytes, maps, &version, &problem);
            check(result >= 0 && result <= 5);
            const ReferenceRegisters reference = referenceDecode(bytes);
            if (reference.outcome == ReferenceRegisters::Outcome::Refused) check(result != 0);
            if (reference.outcome == ReferenceRegisters::Outcome::Read)
                check(result == 0 && version == reference.version && sameAsReference(maps, reference));
            // A file is taken whole or not at all, and a refusal says where.
            if (result != 0) {
                check(maps.empty() && maps.types.empty() && !problem.empty());
                break;
            }
            RegistersInfo info;
            int written = 0;
            std::string again = ZolmarLoadSave::mapsToBytes(maps, version, &info, written);
            check(written == 0);
            // Only plain registers 1 to 254 are written: a set of others writes a header alone,
            // which is no register file.
            RegisterMaps back;
            const bool anyWritten = again.size() > ZolmarLoadSave::kIdentifierSize;
            check(ZolmarLoadSave::registersFromBytesToMaps(again, back, nullptr) == 0 || !anyWritten);
            break;
        }
        case 1: {
            RegisterMaps maps;
            int result = readDriveValueBytes(bytes, maps);
            check(result >= 0 && result <= 5);
            check(result == 0 || maps.empty());
            check(maps.values16.size() + maps.values32.size() <= size_t(kDriveValueCount));
            break;
        }
        case 2: {
            std::vector<Regid> regids;
            readRegisterListText(bytes, regids);
            break;
        }
        default: {
            RegisterMinMax limits;
            limits.readText(bytes);
            check(limits.minimum.size() == limits.maximum.size());
            break;
        }
    }
    return 0;
}
