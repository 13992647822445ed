#pragma once
// How the application shell prepares the one port before it opens it: the two parameter
// records the port points to (CAN and COM), and the settings from "settings.txt" that set
// the request timing, the line time-outs, the lock's fair order, debug lines, timing
// statistics and the activity recorder. The shell fills PortSetupSettings from its settings
// store; the rules live here so they are tested without the shell.

#include "drive/CANParameters.h"
#include "drive/ComSettings.h"

#include <cstdint>
#include <string>

class ZolmarPort;

// The records the main frame owns and the port points to.
struct PortParameterRecords {
    CANParameters can;                        // bit rate and ids replaced by the preferences
    std::string canChannel = "PCAN_USBBUS6";  // "CANport" preference
    ComSettings com;
};

// The settings values as read (defaults as without a settings line).
struct PortSetupSettings {
    int32_t comWaitCommand = -1;  // negative: 20 ms
    int32_t comWaitReply = -1;    // negative: 0
    int32_t comFlushBeforeCommand = 0;
    bool comFlushAfterWrite = false;
    int32_t canWaitCommand = -1;
    int32_t canWaitReply = -1;
    int32_t canFlushBeforeCommand = 0;
    int32_t comReadTimeout = -1;  // negative: keep the record's value
    int32_t comWriteTimeout = -1;
    int32_t comReadTimeoutPerChar = -1;
    int32_t comWriteTimeoutPerChar = -1;
    int32_t comStopBits = 2;
    bool comDebug = false;
    bool comTiming = false;
    bool comFair = true;
    int32_t afterClosePortMode = 0;
    double canReadTimeoutMs = 200.0;
    double canReadTimeoutPerWordMs = 5.0;
};

// The CAN deadlines of the settings, in seconds, into the record.
void applyCanTimeouts(CANParameters& can, const PortSetupSettings& settings);

// Everything the main frame does before opening `portName`: closes the port when it is
// open, resets the transport data record, sets the request timing for a CAN channel name or
// a serial port, copies the line time-outs and stop bits into the COM record, sets debug,
// timing and fair order, and with "afterClosePortMode=" not 0 empties the recorder and makes
// the calling thread the recording thread.
void preparePort(ZolmarPort& port, PortParameterRecords& records, const PortSetupSettings& settings,
                 const std::string& portName);
