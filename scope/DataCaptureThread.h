#pragma once
// One capture run against the drive, on a thread of its own: arms the drive's recorder,
// polls the fill count of its buffer, reads the values in chunks through register 23 into
// the block not in use (or a new roll block) and publishes it under the page's data lock.
// Auto and Normal repeat, Single ends after one buffer, Roll keeps time-stamped blocks. It
// reports only through its host, which posts to the user-interface thread. Owned by the
// capture engine, which stops it by flag and joins it before any block is freed or refilled.

#include "scope/CaptureConfiguration.h"
#include "scope/StoppableWait.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class ZolmarPort;
class ScopePageState;

// What the thread tells the user-interface side; every call may come from the capture thread.
class CaptureThreadHost {
public:
    virtual ~CaptureThreadHost() = default;
    // Status texts of a run that was stopped meanwhile are dropped on arrival: they must not
    // paint over what the stop showed.
    virtual void postStatus(uint64_t generation, const std::string& text, int32_t colour) = 0;
    virtual void postDataReady() = 0;
    // A Single capture is complete: status " idle", the start label, the controls enabled.
    virtual void postSingleFinished(uint64_t generation) = 0;
    // A continuous roll block was read (counted as the program's anomaly).
    virtual void postContinuousBlock() = 0;
    virtual void clearRerunPending() = 0;
    // The last call of the thread: how it ended and when (seconds since start), with the
    // message of an error end (empty when it showed none).
    virtual void postEnded(uint64_t generation, int32_t result, double endTime, const std::string& error) = 0;
};

// One run's parameters, fixed when the capture starts. Texts come translated.
struct CaptureRun {
    uint32_t channelCount = 1;
    double sampleInterval = 0.0;  // seconds between two instants
    int32_t runMode = kRunNormal;
    int32_t pollPeriod = 200;     // ms; negative: 200
    uint32_t chunk = 50;          // values per read, 1..256
    uint32_t bufferSize = 0;
    uint32_t readSize = 0;
    int32_t rollMode = 0;
    int32_t captureCapabilities = 0;
    StatusColours colours;
    uint64_t generation = 0;
    struct Texts {
        std::string waiting = " waiting", waitingSmall = " waiting (%u)", waitingLarge = " waiting %u";
        std::string reading = " reading", drawing = " drawing", line = " -------";
        std::string countError = "Fehler beim Lesen der Anzahl Bytes im Capturepuffer!";
        std::string firstError = "Error reading first %u datas", nextError = "Error reading %u datas!";
        std::string errorCaption = "Error";
    } texts;
};

class DataCaptureThread {
public:
    enum State : int32_t { kEnded = 0, kCreated = 1, kEntered = 2, kWaiting = 3, kReading = 4, kSingleDone = 5, kExiting = 6 };
    enum Result : int32_t { kRunning = 0, kSingleFinished = 1, kStopped = 2, kFailed = 3 };

    DataCaptureThread(ZolmarPort& port, ScopePageState& page, CaptureThreadHost& host, CaptureRun run);
    // Stops and joins.
    ~DataCaptureThread();
    DataCaptureThread(const DataCaptureThread&) = delete;
    DataCaptureThread& operator=(const DataCaptureThread&) = delete;

    void start();
    // Any thread: the run ends at its next check, a sleep ends at once.
    void requestStop() { wait_.requestStop(); }
    bool stopRequested() const { return wait_.stopRequested(); }
    // Waits for the thread's end (nothing when called on the thread itself).
    void join();
    bool isCurrentThread() const { return thread_.get_id() == std::this_thread::get_id(); }

    int32_t state() const { return state_.load(); }
    int32_t result() const { return result_.load(); }
    uint64_t generation() const { return run_.generation; }

private:
    void entry();
    int32_t capture();
    // Error end: the box unless the run is being stopped.
    int32_t fail(const std::string& message);
    void error(const std::string& message);
    void status(const std::string& text, int32_t colour) { host_.postStatus(run_.generation, text, colour); }

    ZolmarPort& port_;
    ScopePageState& page_;
    CaptureThreadHost& host_;
    const CaptureRun run_;
    StoppableWait wait_;
    std::atomic<int32_t> state_{kCreated};
    std::atomic<int32_t> result_{kRunning};
    std::string error_;  // the capture thread's own: the message its error end showed
    std::thread thread_;
};
