/*
 * Runs an oscilloscope capture from the page's selections to the thread that reads the samples,
 * and passes that thread's reports on to the view. A start has two halves: writeConfiguration
 * checks the selections and writes the recorder's registers as a drive worker job, then
 * finishStart prepares the page and starts the thread. Stop and rerun take the thread out of
 * thread_ under page_.threadLock and join it after releasing the lock. Each started thread has a
 * generation number, by which reports that come after a stop or a newer start are recognised.
 */
#include "scope/CaptureEngine.h"

#include "core/MessageFunction.h"
#include "core/Stopwatch.h"
#include "core/TranslateString.h"
#include "drive/RegidTextList.h"
#include "drive/ZolmarPort.h"
#include "scope/CaptureSource.h"
#include "scope/ScopePageState.h"
#include "widgets/DriveWorker.h"
#include "widgets/WidgetLists.h"

#include <algorithm>

namespace {

// The two warnings are translated once and kept for the run.
const std::string& channelWarning() {
    static const std::string text = TranslateString(kExtendedChannelWarning);
    return text;
}
const std::string& triggerWarning() {
    static const std::string text = TranslateString(kExtendedTriggerWarning);
    return text;
}

// The default texts in the struct serve as the translation keys and are replaced in place, so the
// capture thread is handed finished texts.
CaptureRun::Texts translatedTexts() {
    CaptureRun::Texts texts;
    for (std::string* text : {&texts.waiting, &texts.waitingSmall, &texts.waitingLarge, &texts.reading, &texts.drawing,
                              &texts.countError, &texts.firstError, &texts.nextError, &texts.errorCaption})
        *text = TranslateString(*text);
    return texts;
}

}  // namespace

CaptureEngine::CaptureEngine(ZolmarPort& port, ScopePageState& page, const CaptureSelections& selections,
                             CaptureView& view)
    : port_(port), page_(page), selections_(selections), view_(view) {}

CaptureEngine::~CaptureEngine() {
    // Both the ticker and the capture thread post calls that hold `this`, so the hand-off is
    // closed before they are stopped. The join comes last and also cancels a start that is still
    // pending.
    handOff_.close();
    stopTicker();
    stopCaptureThread();
}

// Translates `text` itself, so it takes the untranslated wording; a text that is already
// translated goes straight to messageFunction, as the channel message below does.
void CaptureEngine::errorBox(const std::string& text) {
    messageFunction(TranslateString(text), TranslateString("Error"), kMessageErrorStyle);
}

// ---- the configuration writers ----

void CaptureEngine::refreshExtendedFlags() {
    // encodeCaptureSource depends on these flags, so they must be refreshed before any source word
    // is built. Both jobs that write sources do this first.
    page_.channelSourcesExtended = port_.is32Bit(Regid(CaptureRegister::kChannelSource));
    page_.triggerSourceExtended = port_.is32Bit(Regid(CaptureRegister::kTriggerSource));
}

// There are three outcomes: false when the selection was refused with a message, true with a word
// to write, and true with an empty word when the register must stay as it is. Entries 0 to 7
// follow the source of that channel row, so entry 2 uses channelSource[2]; any other entry uses
// triggerRegister.
bool CaptureEngine::triggerSourceWord(const CaptureSelections& selections, std::optional<uint32_t>& word) {
    word.reset();
    if (!selections.triggerEntry) {
        errorBox("Nothing selected in Trigger On!");
        return false;
    }
    const int32_t entry = *selections.triggerEntry;
    Regid source;
    if (entry >= 0 && entry < kScopeChannels) {
        if (!selections.channelSource[size_t(entry)]) {
            messageFunction(nothingSelectedInChannel(entry), TranslateString("Error"), kMessageErrorStyle);
            return false;
        }
        source = *selections.channelSource[size_t(entry)];
        // A channel that is off has no source to trigger on: the register is left as it is.
        if (source.id() == 0) return true;
    } else {
        source = selections.triggerRegister;
    }
    word = encodeCaptureSource(source, 0, page_.triggerSourceExtended, triggerWarning());
    return true;
}

bool CaptureEngine::triggerLevelValue(const CaptureSelections& selections, int32_t& level) {
    level = 0;
    if (!parseTriggerLevel(selections.triggerLevel, level)) {
        messageFunction(TranslateString("Trigger Level: ") + TranslateString("Falsche Eingabe (keine Nummer)!"),
                        TranslateString("Error"), kMessageErrorStyle);
        return false;
    }
    // The level register is narrower than the field: a level it cannot hold is refused, not cut.
    if (const std::string problem = registerRangeProblem(level, Regid(CaptureRegister::kTriggerLevel), port_);
        !problem.empty()) {
        messageFunction(TranslateString("Trigger Level: ") + problem, TranslateString("Error"), kMessageErrorStyle);
        return false;
    }
    return true;
}

bool CaptureEngine::triggerModeValue(const CaptureSelections& selections, int32_t& mode) {
    if (!selections.runMode) {
        errorBox("Nothing selected in Trigger Run!");
        return false;
    }
    // These two run modes ignore the edge list, so an empty edge selection is an error in the
    // other modes only.
    if (*selections.runMode == kRunAuto || *selections.runMode == kRunRoll) {
        mode = 2;
    } else if (!selections.edge) {
        errorBox("Nothing selected in Trigger Edge!");
        return false;
    } else {
        mode = *selections.edge;
    }
    return true;
}

// Slots are counted over the channels that have a source, not over the rows: with sources in rows
// 0, 3 and 5 the words get slots 0, 1 and 2. The words must be written in this order.
std::vector<uint32_t> CaptureEngine::channelSourceWords(const CaptureSelections& selections) {
    std::vector<uint32_t> words;
    uint32_t slot = 0;
    for (int32_t channel = 0; channel < kScopeChannels; ++channel) {
        const Regid source = selections.sourceOf(channel);
        if (source.id() == 0) continue;
        words.push_back(encodeCaptureSource(source, slot++, page_.channelSourcesExtended, channelWarning()));
    }
    return words;
}

bool CaptureEngine::checkConfiguration(const CaptureSelections& selections, int32_t channels, CaptureWords& words) {
    // The short circuit stops at the first refused selection, so the user sees one message and not
    // a series.
    if (!triggerSourceWord(selections, words.triggerSource) || !triggerLevelValue(selections, words.triggerLevel) ||
        !triggerModeValue(selections, words.triggerMode))
        return false;
    if (!selections.pretrigger) {
        errorBox("Nothing selected in Pretrigger!");
        return false;
    }
    if (!selections.microsPerDivision) {
        errorBox("Nothing selected in Time scale!");
        return false;
    }
    if (!selections.buffer) {
        errorBox("Nothing selected in Trigger Buffer!");
        return false;
    }
    // The pretrigger value already sits in the high byte: 512 with 3 channels gives 512 + 3 - 1 =
    // 514, or 0x0202. It needs at least one channel, since 0 would borrow from the pretrigger;
    // startCapture turns that case away.
    words.channelsAndPretrigger = (*selections.pretrigger + channels - 1) & 0xffff;
    words.channelSources = channelSourceWords(selections);
    return true;
}

bool CaptureEngine::writeTriggerSource(const CaptureSelections& selections) {
    std::optional<uint32_t> word;
    if (!triggerSourceWord(selections, word)) return false;
    // A trigger channel that is off counts as success without a write.
    return !word || port_.writeRegisterLocked(Regid(CaptureRegister::kTriggerSource), int32_t(*word), true);
}

bool CaptureEngine::writeTriggerLevel(const CaptureSelections& selections) {
    int32_t level = 0;
    return triggerLevelValue(selections, level) &&
           port_.writeRegisterLocked(Regid(CaptureRegister::kTriggerLevel), level, true);
}

void CaptureEngine::writeTriggerSource() {
    // The job takes a copy of the selections, so it writes what was chosen at the time of the call
    // even if the lists change while it waits.
    runOnDriveWorker(handOff_, [this, selections = selections_] {
        refreshExtendedFlags();
        writeTriggerSource(selections);
    });
}

void CaptureEngine::writeTriggerLevel() {
    runOnDriveWorker(handOff_, [this, selections = selections_] { writeTriggerLevel(selections); });
}

bool CaptureEngine::readSampleTiming(uint32_t microsPerDivision, bool highResolution, SampleTiming& timing) {
    int32_t value = 0;
    uint32_t raw = 0;
    if (!port_.readRegisterLocked(Regid(CaptureRegister::kCycleCode), value, raw, true)) return false;
    // The timing is computed from the raw register word, not from the converted value. A failed
    // read leaves `timing` as it was.
    timing.compute(int32_t(raw), microsPerDivision, highResolution);
    return true;
}

// ---- start, stop, rerun ----

bool CaptureEngine::startCapture() {
    settings.normalise();
    const int32_t n = selections_.countChannelsWithSource();
    if (n == 0) {
        // Without any source a running capture is ended as well, not merely left unreplaced.
        stopCaptureThread();
        return false;
    }
    // The drive is configured on the drive worker, behind whatever the user asked before;
    // the capture thread starts back here once every register is written.
    auto start = std::make_shared<PendingStart>();
    start->selections = selections_;
    start->channels = n;
    start->highResolution = settings.highResolution();
    // The worker computes on this copy; page_.timing itself changes only in finishStart, once the
    // registers have been written.
    start->timing = page_.timing;
    {
        std::lock_guard<std::mutex> hold(page_.threadLock);
        // A newer start replaces one that is still pending. The older one's queued halves keep
        // their own pointer to it, so the flag is what makes them do nothing.
        if (pendingStart_) pendingStart_->cancelled = true;
        pendingStart_ = start;
    }
    runOnDriveWorker(
        handOff_,
        [this, start] {
            if (stillWanted(start, false)) start->configured = writeConfiguration(*start);
        },
        [this, start] {
            if (stillWanted(start, true) && start->configured) start->started = finishStart(*start);
        });
    // Without a worker both halves have run; with one the outcome comes later.
    return getDriveWorker() == nullptr ? start->started : true;
}

bool CaptureEngine::stillWanted(const std::shared_ptr<PendingStart>& start, bool clear) {
    std::lock_guard<std::mutex> hold(page_.threadLock);
    // Only the second half clears, and only if the pending start is still this one; otherwise an
    // older start would wipe out the newer one that replaced it.
    if (clear && pendingStart_ == start) pendingStart_.reset();
    return !start->cancelled;
}

bool CaptureEngine::writeConfiguration(PendingStart& start) {
    // Never two capture threads: one still running ends before anything is written.
    joinCaptureThread();
    const CaptureSelections& selections = start.selections;
    // Every setting is checked before the first write: a refused one leaves the recorder's
    // registers as they were, and nothing is armed.
    refreshExtendedFlags();
    CaptureWords words;
    if (!checkConfiguration(selections, start.channels, words)) return false;
    int32_t capabilities = 0;
    // A failed query and the 0xFACE answer both count as no capabilities. The comparison uses the
    // low 16 bits, so a sign-extended answer matches too.
    if (port_.writeNbitRead16(Regid(CaptureRegister::kBuffer), uint16_t(CaptureRegister::kCapabilities), &capabilities,
                              1) != 1 ||
        uint16_t(capabilities) == CaptureRegister::kNoCapabilities)
        capabilities = 0;
    start.capabilities = uint16_t(capabilities);
    page_.captureCapabilities.store(start.capabilities);

    // In the drive's order; the first write that fails ends the start.
    auto write = [this](int32_t id, uint32_t word) {
        return port_.writeRegisterLocked(Regid(id), int32_t(word), true);
    };
    if (words.triggerSource && !write(CaptureRegister::kTriggerSource, *words.triggerSource)) return false;
    if (!write(CaptureRegister::kTriggerLevel, uint32_t(words.triggerLevel)) ||
        !write(CaptureRegister::kTriggerMode, uint32_t(words.triggerMode)))
        return false;
    // All channel words go to the same register, one write per captured channel in slot order.
    for (uint32_t word : words.channelSources)
        if (!write(CaptureRegister::kChannelSource, word)) return false;
    if (!write(CaptureRegister::kChannels, uint32_t(words.channelsAndPretrigger))) return false;
    // The divider is derived from the cycle code read here, so this read has to succeed before the
    // last write.
    if (!readSampleTiming(*selections.microsPerDivision, start.highResolution, start.timing)) return false;
    return write(CaptureRegister::kDivider, uint32_t(start.timing.dividerWord()));
}

// Second half of a start, run when all registers are written. Returning false leaves the recorder
// configured but starts no thread, and page_.rolling stays false.
bool CaptureEngine::finishStart(const PendingStart& start) {
    const CaptureSelections& selections = start.selections;
    const int32_t n = start.channels;
    const int32_t capabilities = start.capabilities;
    page_.collectCapturedSources(selections);
    page_.updateChannelColumns(selections);
    const float previousXstep = page_.timing.xstep;
    page_.timing = start.timing;
    if (page_.timing.xstep != previousXstep) view_.placeTriggerIndicators();

    // The buffer selection surely has a value here, because checkConfiguration refuses a start
    // without one. For a roll, readSize is replaced further down.
    page_.bufferSize = page_.readSize = std::min(*selections.buffer, kSampleBlockCapacity);

    {
        std::lock_guard<std::mutex> hold(page_.dataLock);
        page_.rollBlocks.clear();
    }
    stopTicker();

    page_.rolling = false;
    const int32_t run = selections.runMode.value_or(0);
    if (run == kRunRoll) {
        // With neither bit set no roll is possible. With kRollModeContinuous alone the drive must
        // report kCanRoll; with kRollModeArmEach set any drive will do, whether or not the other
        // bit is set.
        if ((settings.rollMode & (kRollModeArmEach | kRollModeContinuous)) == 0) {
            postStatusText(" noroll");
            return false;
        }
        if ((settings.rollMode & kRollModeArmEach) == 0 && (capabilities & CaptureRegister::kCanRoll) == 0) {
            postStatusText(" nofirm");
            return false;
        }
    }
    page_.rolling = run == kRunRoll;

    RollView& roll = page_.roll;
    const double secondsPerDivision = page_.timing.microsPerDivision * 1e-6;
    // A division is 100 pixels wide: 8000 pixels at 1000 µs per division are 80 divisions, or 0.08
    // s.
    roll.virtualSpan = double(selections.canvasVirtualWidth) * secondsPerDivision / 100;
    double left = settings.rollTimeDivisionsLeft;
    // A setting of 0 or less counts back from the client width: -1 with 800 pixels gives -1 + 8 =
    // 7 divisions. The next line keeps at least 2.
    if (left <= 0) left += selections.canvasClientWidth / 100;
    roll.leftSpan = std::max(2.0, left) * secondsPerDivision;
    roll.lagSpan = secondsPerDivision * settings.rollTimeDivisionsLag;
    roll.startTime = secondsSinceStart();
    roll.channels = uint32_t(n);
    roll.sampleInterval = page_.timing.xstep / 100 * secondsPerDivision;
    // A stopTime of 0 means that the roll has not ended; showStopped tests for it.
    roll.stopTime = roll.rightEdge = 0;
    roll.startLeftToRight = settings.rollStartLeftToRight;

    int32_t pollPeriod = 200;
    if (page_.rolling) {
        // A set holds one value per channel. With rollBufferDataSets at 0 the value count is
        // divided instead: 24 values over 5 channels give 4 sets, so readSize becomes 20. The
        // clamp turns a result of 0 into one set.
        int32_t sets = settings.rollBufferDataSets != 0 ? settings.rollBufferDataSets : settings.rollBufferDataCount / n;
        // A block is at most one fixed block's worth of values.
        sets = std::clamp(sets, 1, int32_t(kSampleBlockCapacity) / n);
        page_.readSize = uint32_t(sets * n);
        pollPeriod = 10;
        // The view may run the clock itself; viewTicks_ is then what stopTicker resets to end it.
        // Otherwise a RollTicker of our own posts the redraws.
        if (view_.startRollTicker(settings.tickerPeriodMs())) viewTicks_.store(true);
        else ticker_ = std::make_unique<RollTicker>(settings.tickerPeriodMs(), [this] { postDataReady(); });
    }

    CaptureRun runParameters;
    runParameters.channelCount = uint32_t(n);
    runParameters.sampleInterval = roll.sampleInterval;
    runParameters.runMode = run;
    runParameters.pollPeriod = pollPeriod;
    runParameters.chunk = uint32_t(settings.chunk);
    runParameters.bufferSize = page_.bufferSize;
    runParameters.readSize = page_.readSize;
    runParameters.rollMode = settings.rollMode;
    runParameters.captureCapabilities = capabilities;
    runParameters.colours = colours;
    runParameters.generation = ++generation_;
    runParameters.texts = translatedTexts();
    {
        std::lock_guard<std::mutex> hold(page_.threadLock);
        // A stop from another thread since the start's own check.
        if (start.cancelled) return false;
        // Set before the thread starts, so that its first status report cannot meet an older
        // number and be dropped.
        liveGeneration_.store(runParameters.generation);
        thread_ = std::make_unique<DataCaptureThread>(port_, page_, *this, std::move(runParameters));
        thread_->start();
    }

    view_.captureStarted(page_.rolling);
    view_.setCaptureControlsEnabled(settings.combos, false);
    view_.exportScriptVariables();
    return true;
}

// Ends whatever is under way: a start that is still pending is cancelled, and a thread that exists
// is stopped and joined.
void CaptureEngine::stopCaptureThread() {
    {
        std::lock_guard<std::mutex> hold(page_.threadLock);
        if (pendingStart_) pendingStart_->cancelled = true;
        pendingStart_.reset();
    }
    joinCaptureThread();
}

void CaptureEngine::joinCaptureThread() {
    std::unique_ptr<DataCaptureThread> stopping;
    {
        std::lock_guard<std::mutex> hold(page_.threadLock);
        // This also withdraws a restart that requestRerun may be about to make while it waits for
        // its own join.
        page_.rerunPending = false;
        if (!thread_) return;
        // No thread is live from here on, so status reports still queued from this one are dropped
        // when their turn comes.
        liveGeneration_.store(0);
        if (thread_->isCurrentThread()) {
            // The thread cannot join itself: it ends at its next check and posts its end.
            thread_->requestStop();
            // thread_ keeps the object in this case; onThreadEnded collects and joins it later.
            return;
        }
        stopping = std::move(thread_);
    }
    // Joined without the lock: clearRerunPending and isCapturing take the same lock, and a thread
    // that needed it to finish could never be joined while it was held here.
    stopping->requestStop();
    stopping->join();
}

void CaptureEngine::stopCapture(std::function<void()> stopped) {
    // The thread ends after its current register access, which a silent drive draws out:
    // it is joined on the drive worker.
    const auto afterStop = [this, stopped = std::move(stopped)] {
        showStopped();
        if (stopped) stopped();
    };
    // A start that is still being configured counts as capturing, so it too is stopped through the
    // worker.
    if (!isCapturing()) {
        // Nothing talks to the drive: the page is idle now, before whatever the caller does next.
        stopCaptureThread();
        afterStop();
        return;
    }
    runOnDriveWorker(handOff_, [this] { stopCaptureThread(); }, afterStop);
}

void CaptureEngine::showStopped() {
    // The thread is joined: a roll capture recorded nothing after now. Its end, posted by the
    // thread, may still wait behind this call; the view must not wait for it.
    if (page_.rolling && page_.roll.stopTime == 0.0) page_.roll.stopTime = secondsSinceStart();
    stopTicker();
    view_.showStatus(TranslateString(" idle"), colours.idle);
    view_.setCaptureControlsEnabled(true, true);
}

// Restarts a running capture with the current selections; without a live thread it does nothing.
// The calling thread waits for the join. With settings.combos off the capture is stopped and not
// started again.
void CaptureEngine::requestRerun() {
    std::unique_ptr<DataCaptureThread> stopping;
    {
        std::lock_guard<std::mutex> hold(page_.threadLock);
        if (!thread_ || thread_->state() == DataCaptureThread::kEnded) return;
        page_.rerunPending = settings.combos;
        liveGeneration_.store(0);
        stopping = std::move(thread_);
    }
    stopping->requestStop();
    stopping->join();
    bool rerun;
    {
        std::lock_guard<std::mutex> hold(page_.threadLock);
        // Read again after the join, because clearRerunPending or another stop may have withdrawn
        // the restart in the meantime.
        rerun = page_.rerunPending;
        page_.rerunPending = false;
    }
    if (!rerun) return;
    postStatusText(" rerun");
    // startCapture copies the selections when this call runs, not when the rerun was asked for.
    handOff_.post([this] { startCapture(); });
}

// Carries out only the capture's share of the actions; drawing, buttons and the roll view are left
// to the caller. The trigger source is queued before a rerun, and `stopped` is used only when the
// capture is to stop.
void CaptureEngine::applyComboChange(const ComboChangeActions& actions, std::function<void()> stopped) {
    if (!actions.error.empty()) return;
    if (actions.writeTriggerSource) writeTriggerSource();
    if (actions.stopCapture) stopCapture(std::move(stopped));
    if (actions.requestRerun) requestRerun();
}

bool CaptureEngine::isCapturing() {
    std::lock_guard<std::mutex> hold(page_.threadLock);
    return pendingStart_ != nullptr || (thread_ && thread_->state() != DataCaptureThread::kEnded);
}

// Stricter than !isCapturing(): a thread that has ended but has not been collected yet still gives
// false.
bool CaptureEngine::threadEndTaken() {
    std::lock_guard<std::mutex> hold(page_.threadLock);
    return pendingStart_ == nullptr && thread_ == nullptr;
}

void CaptureEngine::postStatusText(const std::string& text) {
    // Text and colour are fixed at the call. No generation is checked, so " rerun" is shown
    // although the stopped thread is no longer live.
    const std::string translated = TranslateString(text);
    const int32_t colour = colours.info;
    handOff_.post([this, translated, colour] { view_.showStatus(translated, colour); });
}

void CaptureEngine::stopTicker() {
    // Any thread: the view's clock stops itself at its next tick.
    viewTicks_.store(false);
    if (ticker_) ticker_->stop();
    ticker_.reset();
}

// ---- what the thread posts ----

void CaptureEngine::postStatus(uint64_t generation, const std::string& text, int32_t colour) {
    handOff_.post([this, generation, text, colour] {
        // Compared when the call runs, not when it is posted, so a stop in between still
        // suppresses the text.
        if (generation == liveGeneration_.load()) view_.showStatus(text, colour);
    });
}

void CaptureEngine::postDataReady() {
    handOff_.post([this] { view_.dataReady(); });
}

void CaptureEngine::postSingleFinished(uint64_t generation) {
    const std::string idle = TranslateString(" idle");
    const std::string label = TranslateString("Start capture");
    handOff_.post([this, generation, idle, label] {
        if (generation != liveGeneration_.load()) return;
        view_.showStatus(idle, colours.idle);
        view_.captureLabel(label);
        view_.setCaptureControlsEnabled(true, true);
    });
}

void CaptureEngine::postContinuousBlock() {
    handOff_.post([] { ++getWidgetHelperStatics().anomalies; });
}

void CaptureEngine::clearRerunPending() {
    std::lock_guard<std::mutex> hold(page_.threadLock);
    page_.rerunPending = false;
}

void CaptureEngine::postEnded(uint64_t generation, int32_t result, double endTime, const std::string& error) {
    handOff_.post([this, generation, result, endTime, error] { onThreadEnded(generation, result, endTime, error); });
}

void CaptureEngine::onThreadEnded(uint64_t generation, int32_t result, double endTime, const std::string& error) {
    std::unique_ptr<DataCaptureThread> ended;
    {
        std::lock_guard<std::mutex> hold(page_.threadLock);
        // A stop or rerun may have taken and joined the thread already; then there is nothing to
        // collect, but the rest still applies.
        if (thread_ && thread_->generation() == generation) ended = std::move(thread_);
    }
    if (ended) ended->join();
    // The end of a thread that a newer start replaced changes nothing of the new one.
    if (generation != generation_) return;
    if (page_.rolling) {
        // The thread's own end time replaces the estimate that showStopped may have entered.
        page_.roll.stopTime = endTime;
        stopTicker();
    }
    view_.dataReady();
    view_.captureEnded();
    // An error ends the capture: the state says so, with the error, and the controls are
    // usable again to change and restart.
    if (result == DataCaptureThread::kFailed) {
        const std::string idle = TranslateString(" idle");
        view_.showEndedStatus(error.empty() ? idle : idle + ": " + error, colours.idle);
        view_.setCaptureControlsEnabled(true, true);
    }
    view_.exportScriptVariables();
}
