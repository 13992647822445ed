#pragma once
// Line settings of the RS232 transport. The application shell owns one and fills it from the
// settings file; the transport only points to it and uses these defaults when it has none.

#include <cstdint>

struct ComSettings {
    // Total time-outs of one transfer in ms: perChar * bytes + constant.
    int32_t readTimeout = 100;
    int32_t writeTimeout = 100;
    int32_t readTimeoutPerChar = 5;
    int32_t writeTimeoutPerChar = 10;
    char parity = 'N';  // 0 counts as "N"
    int32_t dataBits = 8;
    int32_t stopBits = 1;  // 2 means two stop bits, anything else one
};
