#pragma once
// One RS232 line for the serial transport (MinimumCOMZolmarPort): opens it by port name with
// the line settings of a ComSettings record, moves bytes with the record's total time-outs,
// drains stray input and reports the line errors seen while it was open when it closes.

#include "core/ZolmarMutex.h"
#include "drive/ComSettings.h"
#include "platform/SerialLine.h"

#include <cstdint>
#include <string>

class COMPort : private ZolmarClassNonCopyOrAssign {
public:
    // Line-error bits as the line reports them on close.
    static constexpr uint32_t kRxOver = 0x0001, kOverrun = 0x0002, kRxParity = 0x0004, kFrame = 0x0008,
                              kBreak = 0x0010, kTxFull = 0x0100, kPto = 0x0200, kIoe = 0x0400, kDns = 0x0800,
                              kOop = 0x1000, kMode = 0x8000;
    // The bits that can be reported: the printer errors are left out.
    static constexpr uint32_t kReportedErrors = 0x891F;

    // The settings are not owned; without any the built-in defaults serve.
    explicit COMPort(const ComSettings* settings);
    virtual ~COMPort();

    // Closes an open line first. 0 on success (error text emptied), 1 with the system's text.
    // Baud 0 means 9600.
    int open(const std::string& name, uint32_t baud);
    // Appends "before close: " and the names of the line errors seen to the error text.
    void close();
    bool isLineOpen() const { return line_.isOpen(); }
    // Bytes that were waiting when the line opened, thrown away then.
    int discardedAtOpen() const { return line_.discardedAtOpen(); }

    int read(void* buffer, int count);
    int write(const void* buffer, int count);
    // Waits until written bytes have left: 0, or 1 with the error text set when the line did
    // not send them within the write time-out.
    int flush();
    // Removes stray input, waiting up to the drain wait for each further byte. A waitMs above
    // 0 becomes the drain wait for this and later drains (1 ms after open).
    int drain(int32_t waitMs, uint8_t* buffer, int size);
    // Removes the input already received, without waiting for more; the drain wait is kept.
    int drainReceived(uint8_t* buffer, int size);
    // Removes stray input until the line has been quiet for quietMs; the drain wait is kept.
    int drainUntilQuiet(int32_t quietMs, uint8_t* buffer, int size);
    // Every drain ends within its bound: one that ended because the line kept sending makes
    // this true and the error text "COM1 sends without pause: ...", until the next drain.
    bool lineFloods() const { return line_.flooded(); }
    // The fixed part of a read's time-out, in ms: how long a drive may take to answer.
    int32_t replyTimeoutMs() const { return settings_->readTimeout; }

    const std::string& errorText() const { return errorText_; }
    void clearErrorText() { errorText_.clear(); }

    // "CE_DNS|CE_FRAME" and so on for the reportable bits of `mask`; empty when none.
    static std::string lineErrorNames(uint32_t mask);
    static uint32_t lineErrorMask(const platform::SerialLineErrors& errors);

protected:
    std::string errorText_;

private:
    // Takes a flooded line's text as the error.
    int drained(int removed);

    const ComSettings* settings_;
    platform::SerialLine line_;
    int32_t drainWaitMs_ = 1;
};
