/*
 * Opens one adapter channel and moves CAN frames through it. A channel name and a bit rate are
 * turned into the library's handle and timing code by two fixed tables, and only when both are
 * known is the library bound and the channel initialized. Frames travel in the library's own
 * record, so writing and reading pass that record on without converting it. The last library
 * status and the error text stay in the port for the caller to ask after a call has returned
 * false.
 */
#include "drive/PCANPort.h"

#include "core/TextFunctions.h"

#include <algorithm>
#include <strings.h>

using namespace platform;

namespace {

// The order matters: pcanChannelByIndex() hands out these rows by position. The row count must
// equal kPcanChannelCount, since more rows do not compile and fewer would leave null names for the
// string compare in pcanChannelFromName().
const struct {
    const char* name;
    pcan::Handle handle;
} kChannels[kPcanChannelCount] = {
    {"PCAN_USBBUS1", 0x51},   {"PCAN_USBBUS2", 0x52},   {"PCAN_USBBUS3", 0x53},   {"PCAN_USBBUS4", 0x54},
    {"PCAN_USBBUS5", 0x55},   {"PCAN_USBBUS6", 0x56},   {"PCAN_USBBUS7", 0x57},   {"PCAN_USBBUS8", 0x58},
    {"PCAN_USBBUS9", 0x509},  {"PCAN_USBBUS10", 0x50A}, {"PCAN_USBBUS11", 0x50B}, {"PCAN_USBBUS12", 0x50C},
    {"PCAN_USBBUS13", 0x50D}, {"PCAN_USBBUS14", 0x50E}, {"PCAN_USBBUS15", 0x50F}, {"PCAN_USBBUS16", 0x510},
    {"PCAN_ISABUS1", 0x21},   {"PCAN_ISABUS2", 0x22},   {"PCAN_ISABUS3", 0x23},   {"PCAN_ISABUS4", 0x24},
    {"PCAN_ISABUS5", 0x25},   {"PCAN_ISABUS6", 0x26},   {"PCAN_ISABUS7", 0x27},   {"PCAN_ISABUS8", 0x28},
    {"PCAN_DNGBUS1", 0x31},
    {"PCAN_PCIBUS1", 0x41},   {"PCAN_PCIBUS2", 0x42},   {"PCAN_PCIBUS3", 0x43},   {"PCAN_PCIBUS4", 0x44},
    {"PCAN_PCIBUS5", 0x45},   {"PCAN_PCIBUS6", 0x46},   {"PCAN_PCIBUS7", 0x47},   {"PCAN_PCIBUS8", 0x48},
    {"PCAN_PCIBUS9", 0x409},  {"PCAN_PCIBUS10", 0x40A}, {"PCAN_PCIBUS11", 0x40B}, {"PCAN_PCIBUS12", 0x40C},
    {"PCAN_PCIBUS13", 0x40D}, {"PCAN_PCIBUS14", 0x40E}, {"PCAN_PCIBUS15", 0x40F}, {"PCAN_PCIBUS16", 0x410},
    {"PCAN_PCCBUS1", 0x61},   {"PCAN_PCCBUS2", 0x62},
    {"PCAN_LANBUS1", 0x801},  {"PCAN_LANBUS2", 0x802},  {"PCAN_LANBUS3", 0x803},  {"PCAN_LANBUS4", 0x804},
    {"PCAN_LANBUS5", 0x805},  {"PCAN_LANBUS6", 0x806},  {"PCAN_LANBUS7", 0x807},  {"PCAN_LANBUS8", 0x808},
    {"PCAN_LANBUS9", 0x809},  {"PCAN_LANBUS10", 0x80A}, {"PCAN_LANBUS11", 0x80B}, {"PCAN_LANBUS12", 0x80C},
    {"PCAN_LANBUS13", 0x80D}, {"PCAN_LANBUS14", 0x80E}, {"PCAN_LANBUS15", 0x80F}, {"PCAN_LANBUS16", 0x810},
};

// Kinds without a case, such as 0 and 3, add no bits, so the frame stays a plain standard or
// extended one.
constexpr pcan::MessageType kindBits(int32_t kind) {
    switch (kind) {
    case 1: return pcan::kRemoteRequest;
    case 2: return pcan::kEcho;
    case 4: return pcan::kStatus;
    case 5: return pcan::kFd;
    case 6: return pcan::kBitRateSwitch;
    case 7: return pcan::kErrorStateIndicator;
    default: return 0;
    }
}

}  // namespace

// ---- frames ----

PCANMessage::PCANMessage(uint32_t id, bool extended, int32_t kind) : id_(id), extended_(extended), kind_(kind) {
    record_.id = id;
    record_.type = pcan::MessageType((extended ? pcan::kExtended : pcan::kStandard) | kindBits(kind));
}

// Bytes beyond the record's data array are dropped without a sign to the caller.
void PCANMessage::push(uint8_t byte) {
    if (record_.length < sizeof record_.data) record_.data[record_.length++] = byte;
}

// The library fills the length of received frames: never trust it past the record.
int PCANMessage::length() const { return std::min<int>(record_.length, sizeof record_.data); }

// An index outside the frame gives 0, which looks like a real zero byte; compare with length() to
// tell them apart.
uint8_t PCANMessage::byteAt(int index) const { return index >= 0 && index < length() ? record_.data[index] : 0; }

// Looks at the record and not at id_ and extended_, because read() overwrites the record while
// those two keep the constructor's values. The same number as a standard and as an extended id
// counts as two different senders.
bool PCANMessage::isDataFrameFrom(uint32_t id, bool extended) const {
    if (record_.type & (pcan::kRemoteRequest | pcan::kStatus)) return false;
    return record_.id == id && ((record_.type & pcan::kExtended) != 0) == extended;
}

// LN shows the length as the record holds it, while the byte list stops at the end of the data
// array. A standard frame 0x123 of type 0 with bytes 0x0A and 0xFF gives "0x123 TY:00 LN:2 0a ff".
std::string PCANMessage::traceText() const {
    std::string text = stringPrintf((record_.type & pcan::kExtended) ? "0x%08x" : "0x%03x", record_.id);
    text += stringPrintf(" TY:%02x LN:%u", record_.type, unsigned(record_.length));
    for (int i = 0; i < length(); ++i) text += stringPrintf(" %02x", record_.data[i]);
    return text;
}

// ---- the channel ----

PCANPort::~PCANPort() {
    close();
    // close() returns early when no channel is open, so a library bound in another way is released
    // here.
    unloadPcanBasic();
}

bool PCANPort::open(const std::string& name, int32_t bitRate) {
    // The old channel must go first, because channel_ is overwritten below and its handle would be
    // lost.
    close();
    errorText_.clear();
    if (!pcanChannelFromName(name, channel_)) {
        errorText_ = "PCANPort::open PCAN bad channel name";
        return false;
    }
    // Name and rate are checked before the library is bound, so these two failures leave nothing
    // to undo; status_ then still holds an earlier result.
    if (!pcanBitRateCode(bitRate, btr0btr1_)) {
        errorText_ = "PCANPort::open PCAN bad baudrate";
        return false;
    }
    loadPcanBasic();
    status_ = pcanInitialize(channel_, btr0btr1_, 0, 0, 0);
    if (status_ == pcan::kOk) {
        opened_ = true;
        return true;
    }
    errorText_ = "PCANPort::open PCAN Initialize failed";
    // The message is fetched while the library is still bound, ahead of the unload.
    if (std::string message = pcanBasicMessage(); !message.empty()) errorText_ += ": " + message;
    unloadPcanBasic();
    return false;
}

void PCANPort::close() {
    if (!opened_) return;
    // Cleared first, so a repeated close() does nothing and read() and write() refuse from here
    // on.
    opened_ = false;
    // Handing the channel back before the unload leaves it free for the next open.
    status_ = pcanUninitialize(channel_);
    unloadPcanBasic();
}

// A null frame or a closed port returns false and leaves status_ as it was; a frame of another
// class sets kIllegalOperation.
bool PCANPort::write(CANMessage* frame) {
    if (!frame || !opened_) return false;
    auto* message = dynamic_cast<PCANMessage*>(frame);
    if (!message) {
        status_ = pcan::kIllegalOperation;
        return false;
    }
    status_ = pcanWrite(channel_, &message->record());
    return status_ == pcan::kOk;
}

// False also covers an empty receive queue, so polling callers need lastStatus() to tell that from
// a real error.
bool PCANPort::read(CANMessage* frame) {
    if (!frame || !opened_) return false;
    auto* message = dynamic_cast<PCANMessage*>(frame);
    if (!message) {
        status_ = pcan::kIllegalOperation;
        return false;
    }
    status_ = pcanRead(channel_, &message->record(), nullptr);
    return status_ == pcan::kOk;
}

std::unique_ptr<CANMessage> PCANPort::newMessage(uint32_t id, bool extended, int32_t kind) {
    return std::make_unique<PCANMessage>(id, extended, kind);
}

// ---- the channel table and bit rates ----

bool pcanChannelFromName(const std::string& name, pcan::Handle& handle) {
    for (const auto& channel : kChannels) {
        if (::strcasecmp(channel.name, name.c_str()) == 0) {
            handle = channel.handle;
            return true;
        }
    }
    return false;
}

bool pcanChannelByIndex(int index, pcan::Handle& handle, std::string& name) {
    if (index < 0 || index >= kPcanChannelCount) return false;
    handle = kChannels[index].handle;
    name = kChannels[index].name;
    return true;
}

// The library stays bound afterwards, so asking for several channels in a row does not bind it
// again each time.
bool pcanChannelAvailable(pcan::Handle handle) {
    if (!pcanBasicLoaded()) loadPcanBasic();
    uint32_t condition = 0;
    if (pcanGetValue(handle, pcan::kChannelCondition, &condition, sizeof condition) != pcan::kOk) return false;
    uint32_t state = condition & 3;
    return state == pcan::kChannelAvailable || state == pcan::kChannelAvailableViewer;
}

bool pcanBitRateCode(int32_t bitRate, pcan::BitRateCode& code) {
    static const struct {
        int32_t bitRate;
        pcan::BitRateCode code;
    } codes[] = {
        {5000, 0x7F7F},   {10000, 0x672F},  {20000, 0x532F},  {33000, 0x8B2F},   {47000, 0x1414},
        {50000, 0x472F},  {83000, 0x852B},  {95000, 0xC34E},  {100000, 0x432F},  {125000, 0x031C},
        {250000, 0x011C}, {500000, 0x001C}, {800000, 0x0016}, {1000000, 0x0014},
    };
    // Rates must match exactly, with no rounding: 125000 gives 0x031C, while 120000 returns false
    // and leaves `code` untouched.
    for (const auto& entry : codes) {
        if (entry.bitRate == bitRate) {
            code = entry.code;
            return true;
        }
    }
    return false;
}
