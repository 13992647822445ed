#pragma once
// The RS232 transport: the register protocol over one serial line. Requests are lower-case
// ASCII hexadecimal, most significant digit first, ending in "X" (read requests in the read
// terminator); replies are binary 16-bit words, low byte first, without echo or terminator.
// The port creates it when it opens a serial port name and deletes it when it closes.

#include "drive/COMPort.h"
#include "drive/MinimumZolmarPort.h"

class MinimumCOMZolmarPort : public MinimumZolmarPort, public COMPort {
public:
    MinimumCOMZolmarPort(MinimumZolmarPortData* data, const ComSettings* settings, char readRequestEnd = 'X');
    ~MinimumCOMZolmarPort() override;

    int open(const std::string& name, uint32_t baud) override;
    void close() override;
    bool isOpen() const override { return isLineOpen(); }
    std::string lastError() const override { return errorText(); }
    void clearError() override { clearErrorText(); }
    bool writeRegister(const Regid& regid, int32_t value, bool is32, bool isWrite) override;
    int readWords(const Regid& regid, int32_t* words, int count) override;
    int flush() override;

    // The character that ends a read request ("X" unless the settings name another).
    char readRequestEnd() const { return readRequestEnd_; }
    void setReadRequestEnd(char end) { readRequestEnd_ = end; }

private:
    char readRequestEnd_;
};
