#pragma once
// Settings of the CAN transport: bit rate, the identifiers requests go out with and replies
// come back with, and the reply deadline. The application shell owns one and fills it from
// the settings and preferences; the transport only points to it.

#include <cstdint>

struct CANParameters {
    int32_t bitRate = 500000;
    uint32_t txId = 0x124;
    int32_t txExtended = 0;  // 1: 29-bit identifier
    uint32_t rxId = 0x126;
    int32_t rxExtended = 0;
    // Seconds; a read of n words waits n * readTimeoutPerWord + readTimeout for its reply.
    double readTimeout = 0.2;
    double readTimeoutPerWord = 0.005;
};
