/*
 * Prepares a port from settings before it is opened. preparePort closes the port first, then sets
 * its timing and hands it pointers to the caller's two records, so those must stay alive as long
 * as the port uses them. applyCanTimeouts is a separate step that preparePort does not run.
 */
#include "drive/PortSetup.h"

#include "drive/PCANPort.h"
#include "drive/WrapSemaphore.h"
#include "drive/ZolmarPort.h"

void applyCanTimeouts(CANParameters& can, const PortSetupSettings& settings) {
    // Milliseconds become seconds: the default 200.0 gives 0.2, and 5.0 per word gives 0.005.
    can.readTimeout = settings.canReadTimeoutMs * 0.001;
    can.readTimeoutPerWord = settings.canReadTimeoutPerWordMs * 0.001;
}

void preparePort(ZolmarPort& port, PortParameterRecords& records, const PortSetupSettings& settings,
                 const std::string& portName) {
    if (port.isOpen()) port.close();
    port.resetTransportData();

    platform::pcan::Handle channel = 0;
    bool isCan = pcanChannelFromName(portName, channel);
    int32_t waitCommand = isCan ? settings.canWaitCommand : settings.comWaitCommand;
    int32_t waitReply = isCan ? settings.canWaitReply : settings.comWaitReply;
    // Only a negative value selects the fallback: -1 gives 20 here, while 0 is passed on as 0.
    port.setWaitCommand(waitCommand >= 0 ? waitCommand : 20);
    port.setWaitReply(waitReply >= 0 ? waitReply : 0);
    port.setFlushBeforeCommand(isCan ? settings.canFlushBeforeCommand : settings.comFlushBeforeCommand);
    port.setFlushAfterWrite(isCan ? false : settings.comFlushAfterWrite);

    ComSettings& com = records.com;
    if (settings.comReadTimeout >= 0) com.readTimeout = settings.comReadTimeout;
    if (settings.comWriteTimeout >= 0) com.writeTimeout = settings.comWriteTimeout;
    if (settings.comReadTimeoutPerChar >= 0) com.readTimeoutPerChar = settings.comReadTimeoutPerChar;
    if (settings.comWriteTimeoutPerChar >= 0) com.writeTimeoutPerChar = settings.comWriteTimeoutPerChar;
    // Unlike the time-outs above, this has no "keep" value: the record's stop bits are overwritten
    // on each call.
    com.stopBits = settings.comStopBits;

    port.setCanParameters(&records.can);
    port.setComSettings(&records.com);
    port.setDebug(settings.comDebug);
    port.setTiming(settings.comTiming);
    port.setFair(settings.comFair);
    if (settings.afterClosePortMode != 0) {
        port.clearRecorder();
        port.setRecordThread(WrapSemaphore::currentThreadId());
    }
}
