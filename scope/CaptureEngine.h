#pragma once
// Starting, stopping and restarting captures: writes the capture configuration to the drive
// in its fixed order, starts the capture thread (and the roll view's ticker), and turns what
// the thread posts into calls of the page's view on the user-interface thread. Owns the one
// capture thread; a stop sets its flag and joins it outside the thread lock, so that no two
// capture threads ever read at once and no block is refilled or freed under a running one.

#include "scope/CaptureComboDecisions.h"
#include "scope/CaptureConfiguration.h"
#include "scope/DataCaptureThread.h"
#include "scope/RollTicker.h"
#include "scope/SampleTiming.h"
#include "widgets/UiHandOff.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZolmarPort;
class ScopePageState;

// The page's side, called on the user-interface thread only.
class CaptureView {
public:
    virtual ~CaptureView() = default;
    // The status line: text and colour (StatusColours::kKeepColour keeps it).
    virtual void showStatus(const std::string& text, int32_t colour) = 0;
    // The status a capture's end leaves, which may be longer than the line shows (an error).
    virtual void showEndedStatus(const std::string& text, int32_t colour) { showStatus(text, colour); }
    virtual void dataReady() = 0;
    virtual void captureLabel(const std::string& text) = 0;
    virtual void setCaptureControlsEnabled(bool enable, bool idle) = 0;
    virtual void exportScriptVariables() = 0;
    virtual void placeTriggerIndicators() = 0;
    // A capture thread ended: the channels' reference values are stale.
    virtual void captureEnded() = 0;
    // A roll capture starts: a view with a clock of its own (a window's timer) starts it with
    // this period and answers true; it stops it once rollTickerRunning() turns false. False:
    // the engine runs its own ticker thread.
    virtual bool startRollTicker(int32_t periodMs) { return (void)periodMs, false; }
    // A capture thread started; `rolling`: it is a roll capture, whose view follows the clock.
    virtual void captureStarted(bool rolling) { (void)rolling; }
};

class CaptureEngine : public CaptureThreadHost {
public:
    CaptureEngine(ZolmarPort& port, ScopePageState& page, const CaptureSelections& selections, CaptureView& view);
    // Stops the ticker and the thread; nothing posted before runs afterwards.
    ~CaptureEngine() override;
    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;

    CaptureSettings settings;
    StatusColours colours;

    // ---- user-interface thread ----
    // Writes the configuration on the drive worker, then starts the capture thread back on
    // this thread. False when nothing starts: no channel, or (without a drive worker, where
    // both halves run at once) a failed write; with a drive worker true once asked for.
    bool startCapture();
    // The thread stopped (joined on the drive worker), then the status " idle" and the
    // controls enabled, then `stopped` (leaving the roll view: it ends where the capture did).
    void stopCapture(std::function<void()> stopped = {});
    // The status " idle" and the controls enabled, for a caller that has joined the thread
    // itself (stopCaptureThread) and goes on at once: a file load must find the page idle. A
    // roll capture's view gets its stop time here when the thread's end has not given it yet,
    // so that leaving the roll view afterwards keeps what was recorded.
    void showStopped();
    // A running capture stops; with "osciCaptureCombos=" set it starts again once the old
    // thread has ended (" rerun").
    void requestRerun();
    void postStatusText(const std::string& text);
    // Carries out the capture's part of a list change: the trigger write, the stop, the
    // rerun (the page does the drawing and the buttons); `stopped` runs once a stop it asks
    // for has ended the capture.
    void applyComboChange(const ComboChangeActions& actions, std::function<void()> stopped = {});

    // The trigger source (with the extended-id flags refreshed) and the trigger level as the
    // lists stand now, written on the drive worker behind the requests before them.
    void writeTriggerSource();
    void writeTriggerLevel();
    // Whether registers 20 and 21 take extended ids at the port's firmware (its definitions).
    void refreshExtendedFlags();

    // ---- any thread ----
    // Stops and joins the capture thread (clears the rerun flag), and calls off a start still
    // waiting on the drive worker, so that no capture begins after a stop, a file load or a
    // close. Called before the port closes, from whichever thread closes it; on the capture
    // thread itself it only asks.
    void stopCaptureThread();
    // A capture runs, or a start waits on the drive worker.
    bool isCapturing();
    // No capture thread is left whose end the window has not taken yet (its last redraw and
    // the end of a loaded file's name as live data come with that end).
    bool threadEndTaken();
    bool rollTickerRunning() const { return ticker_ != nullptr || viewTicks_.load(); }

private:
    // What a start carries from this thread to the drive worker and back.
    struct PendingStart {
        CaptureSelections selections;
        int32_t channels = 0;
        bool highResolution = false;
        SampleTiming timing;
        int32_t capabilities = 0;
        bool configured = false;  // every register of the start written
        bool started = false;     // the capture thread runs
        bool cancelled = false;   // a stop came first; guarded by the page's threadLock
    };
    // Drive worker: stops a running capture, then writes the configuration in its order.
    bool writeConfiguration(PendingStart& start);
    // User-interface thread: the page's state of the start, the ticker, the capture thread.
    bool finishStart(const PendingStart& start);
    // What a start writes, each value checked before the first write.
    struct CaptureWords {
        std::optional<uint32_t> triggerSource;  // none: triggered on a channel that is off
        int32_t triggerLevel = 0;
        int32_t triggerMode = 0;
        std::vector<uint32_t> channelSources;  // register 21, one word per captured channel
        int32_t channelsAndPretrigger = 0;     // register 16
    };
    // The start's settings as register words; false, with the box naming the field, for a
    // setting that is refused (nothing may be written then).
    bool checkConfiguration(const CaptureSelections& selections, int32_t channels, CaptureWords& words);
    bool triggerSourceWord(const CaptureSelections& selections, std::optional<uint32_t>& word);
    bool triggerLevelValue(const CaptureSelections& selections, int32_t& level);
    bool triggerModeValue(const CaptureSelections& selections, int32_t& mode);
    // Slots count up over the channels with a source; an extended id the register cannot take
    // warns and sends the slot alone.
    std::vector<uint32_t> channelSourceWords(const CaptureSelections& selections);
    // The trigger source and level on their own (a list or the level field changed); drive worker.
    bool writeTriggerSource(const CaptureSelections& selections);
    bool writeTriggerLevel(const CaptureSelections& selections);
    bool readSampleTiming(uint32_t microsPerDivision, bool highResolution, SampleTiming& timing);

    // CaptureThreadHost: post through the hand-off.
    void postStatus(uint64_t generation, const std::string& text, int32_t colour) override;
    void postDataReady() override;
    void postSingleFinished(uint64_t generation) override;
    void postContinuousBlock() override;
    void clearRerunPending() override;
    void postEnded(uint64_t generation, int32_t result, double endTime, const std::string& error) override;

    void onThreadEnded(uint64_t generation, int32_t result, double endTime, const std::string& error);
    void stopTicker();
    void errorBox(const std::string& text);

    ZolmarPort& port_;
    ScopePageState& page_;
    const CaptureSelections& selections_;
    CaptureView& view_;
    UiHandOff handOff_;
    std::unique_ptr<DataCaptureThread> thread_;  // guarded by the page's threadLock
    std::shared_ptr<PendingStart> pendingStart_;  // asked for, not yet running; the threadLock too
    // Whether the start is still wanted; clears the pending start when it is this one.
    bool stillWanted(const std::shared_ptr<PendingStart>& start, bool clear);
    // Stops and joins the capture thread alone; a pending start stays.
    void joinCaptureThread();
    uint64_t generation_ = 0;                    // of the last start; user-interface thread
    std::atomic<uint64_t> liveGeneration_{0};    // the running capture's; 0 once stopped
    std::unique_ptr<RollTicker> ticker_;
    std::atomic<bool> viewTicks_{false};  // the view's own clock ticks the roll view
};
