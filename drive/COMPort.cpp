/*
 * Moves raw bytes over one platform serial line and gathers its failures in a single error text.
 * Open translates the settings record into the platform's line settings, so later changes to the
 * record reach the line at the next open. Flush and the drains take over the line's own text when
 * something went wrong, while read and write hand back the line's result and leave the error text
 * alone.
 */
#include "drive/COMPort.h"

namespace {
const ComSettings kDefaultComSettings;
}  // namespace

COMPort::COMPort(const ComSettings* settings) : settings_(settings ? settings : &kDefaultComSettings) {}

COMPort::~COMPort() { close(); }

int COMPort::open(const std::string& name, uint32_t baud) {
    // What this close appends to the error text does not outlive open: success empties the text,
    // failure replaces it. To see the old line's errors, close and read the text first.
    close();
    platform::SerialLineSettings line;
    line.baud = baud ? baud : 9600;
    line.parity = settings_->parity ? settings_->parity : 'N';
    line.dataBits = settings_->dataBits;
    line.stopBits = settings_->stopBits;
    line.readTimeoutPerChar = settings_->readTimeoutPerChar;
    line.readTimeout = settings_->readTimeout;
    line.writeTimeoutPerChar = settings_->writeTimeoutPerChar;
    line.writeTimeout = settings_->writeTimeout;
    if (!line_.open(name, line)) {
        errorText_ = line_.error();
        return 1;
    }
    drainWaitMs_ = 1;
    errorText_.clear();
    return 0;
}

void COMPort::close() {
    if (!line_.isOpen()) return;
    platform::SerialLineErrors errors;
    // Asked while the line is still open; the names go behind any text already there, as in "x,
    // before close: CE_FRAME".
    if (line_.lineErrors(errors)) {
        std::string names = lineErrorNames(lineErrorMask(errors));
        if (!names.empty()) errorText_ += (errorText_.empty() ? "" : ", ") + std::string("before close: ") + names;
    }
    line_.close();
}

int COMPort::read(void* buffer, int count) { return line_.read(buffer, count); }

int COMPort::write(const void* buffer, int count) { return line_.write(buffer, count); }

int COMPort::flush() {
    if (line_.flushOutput()) return 0;
    errorText_ = line_.error();
    return 1;
}

int COMPort::drain(int32_t waitMs, uint8_t* buffer, int size) {
    if (!line_.isOpen()) return 0;
    // Zero or less keeps the earlier wait: after a drain with 20, a drain with 0 still waits 20
    // ms, until open sets 1 again.
    if (waitMs > 0) drainWaitMs_ = waitMs;
    return drained(line_.drain(drainWaitMs_, buffer, size));
}

int COMPort::drainReceived(uint8_t* buffer, int size) {
    if (!line_.isOpen()) return 0;
    return drained(line_.drain(0, buffer, size));
}

std::string COMPort::lineErrorNames(uint32_t mask) {
    static const struct {
        uint32_t bit;
        const char* name;
    } names[] = {
        {kDns, "CE_DNS"},     {kIoe, "CE_IOE"},         {kOop, "CE_OOP"},       {kPto, "CE_PTO"},
        {kMode, "CE_MODE"},   {kBreak, "CE_BREAK"},     {kFrame, "CE_FRAME"},   {kRxOver, "CE_RXOVER"},
        {kTxFull, "CE_TXFULL"}, {kOverrun, "CE_OVERRUN"}, {kRxParity, "CE_RXPARITY"},
    };
    // 0x0618 is cut to 0x0018 and gives "CE_BREAK|CE_FRAME": the names follow the table, not the
    // bit values.
    mask &= kReportedErrors;
    std::string text;
    for (const auto& entry : names) {
        if (!(mask & entry.bit)) continue;
        if (!text.empty()) text += "|";
        text += entry.name;
    }
    return text;
}

uint32_t COMPort::lineErrorMask(const platform::SerialLineErrors& errors) {
    uint32_t mask = 0;
    if (errors.bufferOverrun) mask |= kRxOver;
    if (errors.overrun) mask |= kOverrun;
    if (errors.parity) mask |= kRxParity;
    if (errors.framing) mask |= kFrame;
    if (errors.breaks) mask |= kBreak;
    return mask;
}

int COMPort::drainUntilQuiet(int32_t quietMs, uint8_t* buffer, int size) {
    if (!line_.isOpen()) return 0;
    return drained(line_.drain(quietMs, buffer, size));
}

int COMPort::drained(int removed) {
    // A drain that was not flooded leaves an older error text standing.
    if (line_.flooded()) errorText_ = line_.error();
    return removed;
}
