/*
 * Turns the page's settings and a block of samples into the bytes of a file, and turns such bytes
 * back into calls on the page. A save copies and checks the fields into a header, encodes header
 * and samples in memory and only then replaces the file, so a refused field or a failed encoding
 * never touches the disk. A load stops the page, opens the first readable name, parses it,
 * installs the samples and then applies scaling, channels, list selections and the remaining
 * settings in that order. A failure after opening leaves an empty block in use, while settings
 * applied before it stay.
 */
#include "scope/OscilloFileLoadSave.h"

#include "core/FileUtil.h"
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "core/WidgetHelperText.h"
#include "drive/Regid.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

constexpr int32_t kWarningStyle = 0x104;  // OK with the exclamation icon

void showError(const std::string& message) { messageFunction(message, TranslateString("Error"), kMessageErrorStyle); }

// A whole number as the page's fields take it: empty is 0, else an optional sign and
// decimal digits only, within 32 bits.
bool readTextAsLong(const std::string& text, int32_t& value) {
    if (text.empty()) {
        value = 0;
        return true;
    }
    const char* first = text.data();
    const char* last = first + text.size();
    const bool negative = *first == '-';
    if (*first == '+' || *first == '-') ++first;
    // A sign alone is refused, unlike the empty text, which counts as 0.
    if (first == last) return false;
    uint64_t magnitude = 0;
    for (const char* p = first; p < last; ++p) {
        if (*p < '0' || *p > '9') return false;
        magnitude = magnitude * 10 + uint64_t(*p - '0');
        // Testing after each digit keeps the 64-bit sum from overflowing however long the text is.
        // The bound is one above the positive maximum because "-2147483648" is a valid entry.
        if (magnitude > uint64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    // "2147483648" without a minus gets through the loop and is refused here.
    if (!negative && magnitude > uint64_t(std::numeric_limits<int32_t>::max())) return false;
    // The negation is done in 64 bits, since 2147483648 does not fit a positive int32_t.
    value = negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
    return true;
}

// A time in ms: digits with an optional "+", up to 4294967295 kept as its 32-bit pattern. A
// minus sign is refused rather than turned into a time of some 50 days.
bool readTimeText(const std::string& text, int32_t& value) {
    std::string_view digits(text);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // Only a really empty text means 0; a lone "+" has lost its sign by now and is refused.
    if (digits.empty()) return text.empty() ? (value = 0, true) : false;
    uint32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The parse stops at the first character that is no digit, so "10ms" yields 10 but ends early
    // and is refused. Reading into an unsigned type makes "-5" an error.
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    // 4294967295 is stored as -1, so whoever needs the time again must convert it back to
    // unsigned.
    value = int32_t(number);
    return true;
}

// The UDiv field as the drawing reads it: the number at the start of the text (leading
// blanks, a sign, digits), 0 when there is none, held within 32 bits.
int32_t leadingNumber(const std::string& text) {
    size_t at = 0;
    skipBlanksAt(text, at);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // The cap at 2^32 keeps the next multiplication by 10 within 64 bits and still lies
        // outside the 32-bit range, so the clamp below gives the right limit for either sign. "150
        // mA" ends at the blank and gives 150.
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t(1) << 32);
    }
    if (negative) value = -value;
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Copies the selection into the header field, or shows the message and leaves the field alone. The
// result lets calls be chained with ||, so just the first missing selection is reported.
template <typename T>
bool selected(const std::optional<T>& selection, T& out, const char* message) {
    if (!selection) {
        showError(message);
        return false;
    }
    out = *selection;
    return true;
}

// Entries 0 to 7 are the channels, 8 the background, 9 the grid and 10 the zero line; saving and
// loading must agree on this numbering.
void setColour(OscilloFileHeader& header, size_t entry, const OscilloColour& colour) {
    header.red[entry] = colour.red;
    header.green[entry] = colour.green;
    header.blue[entry] = colour.blue;
}

OscilloColour colourOf(const OscilloFileHeader& header, size_t entry) {
    return {header.red[entry], header.green[entry], header.blue[entry]};
}

// Values the file may hold: below the capacity of a block, in whole instants.
uint32_t savableCount(const OscilloCaptureSnapshot& snapshot) {
    // One value fewer than a full block, so a completely filled block is cut as well.
    const uint32_t limit = kSampleBlockCapacity - 1;
    uint32_t count = uint32_t(std::min<size_t>(snapshot.values.size(), limit));
    // Drops the cut-off instant at the end: with 3 channels 4999 leaves a remainder of 1 and
    // becomes 4998, with 8 channels it becomes 4992. A shorter snapshot keeps its count unchanged,
    // and zero channels skips the division.
    if (snapshot.values.size() > limit && snapshot.channels > 0) count -= count % snapshot.channels;
    return count;
}

}  // namespace

// Checks run in the order of the code and stop at the first problem, so the user sees one message
// at a time. On false the header is only partly filled and must not be written.
bool fillFileHeader(const OscilloPageFields& fields, const OscilloCaptureSnapshot& snapshot,
                    OscilloFileHeader& header) {
    header = OscilloFileHeader{};
    if (!sanityCheckZolmarLoadSaveIdentifier()) return false;
    header.setIdentifier(OscilloFileIdentifier::fullIdentifier());
    header.version = kOscilloFileVersion;
    header.speedRPMmax = int16_t(fields.scaling.speedRPMmax);
    header.iDevice = int16_t(fields.scaling.iDevice);
    header.current200percent = int16_t(fields.scaling.current200percent);

    for (size_t c = 0; c < 8; ++c) {
        const OscilloChannelFields& channel = fields.channels[c];
        // UDiv cannot fail: text without a leading number is stored as 0, whereas Pos below must
        // be a valid whole number.
        header.udiv[c] = leadingNumber(channel.udivText);
        setColour(header, c, channel.colour);
        if (!channel.source) {
            showError(stringPrintf("Nothing selected in Channel %d!", int(c + 1)));
            return false;
        }
        header.comboDataChannelVal[c] = *channel.source;
        if (!readTextAsLong(channel.posText, header.pos[c])) {
            showError(stringPrintf("Pos Channel %d: Falsche Eingabe (keine Nummer)!", int(c + 1)));
            return false;
        }
        header.checkboxChannel[c] = channel.checked ? 1 : 0;
        header.unitsIndexValueChannel[c] = channel.unitsIndex;
    }
    header.join = fields.join ? 1 : 0;
    header.zero = fields.zero ? 1 : 0;
    header.over = fields.over ? 1 : 0;
    setColour(header, 8, fields.background);
    setColour(header, 9, fields.grid);
    setColour(header, 10, fields.zeroLine);

    // The || chain stops at the first list without a selection, so one message box appears and the
    // later fields keep their initial values.
    if (!selected(fields.timeScale, header.comboTimeScaleVal, "Nothing selected in Time scale!") ||
        !selected(fields.triggerEdge, header.comboTriggerEdgeVal, "Nothing selected in Trigger Edge!") ||
        !selected(fields.triggerOn, header.comboTriggerOnVal, "Nothing selected in Trigger On!") ||
        !selected(fields.triggerBuf, header.comboTriggerBufVal, "Nothing selected in Trigger Buffer!") ||
        !selected(fields.triggerRun, header.comboTriggerRunVal, "Nothing selected in Trigger Run!") ||
        !selected(fields.triggerPre, header.comboTriggerPreVal, "Nothing selected in Trigger Pre!"))
        return false;
    if (!readTextAsLong(fields.triggerLevelText, header.triggerLevel)) {
        showError(TranslateString("Trigger Level: ") + TranslateString("Falsche Eingabe (keine Nummer)!"));
        return false;
    }
    if (!selected(fields.stepType, header.comboStepVal, "Nothing selected as Step type!")) return false;
    // Each row ties a text to the header field it fills by reference, so the loop below writes
    // straight into the header. The flag picks the parser: times may reach 4294967295, the other
    // values are signed.
    struct StepField {
        const std::string& text;
        int32_t& value;
        bool isTime;
        const char* message;
    } steps[] = {
        {fields.step1Text, header.step1, false, "Wrong value for Step value 1!"},
        {fields.time1Text, header.time1, true, "Wrong value for Step time 1!"},
        {fields.step2Text, header.step2, false, "Wrong value for Step value 2!"},
        {fields.time2Text, header.time2, true, "Wrong value for Step time 2!"},
        {fields.stepStopText, header.stepStop, false, "Wrong value for Step stop!"},
        {fields.stepStopTimeText, header.stepStopTime, true, "Wrong value for Step stop-time!"},
    };
    for (const StepField& step : steps) {
        if (!(step.isTime ? readTimeText(step.text, step.value) : readTextAsLong(step.text, step.value))) {
            showError(step.message);
            return false;
        }
    }

    header.step2x = fields.step2x ? 1 : 0;
    // The counts come from the same snapshot as the values written after the header.
    header.numberOfValuesCaptured = savableCount(snapshot);
    header.numberOfChannelsCaptured = snapshot.channels;
    header.firmware_version = fields.firmwareVersion;
    header.xstep = fields.xstep;
    header.lineMode = fields.lineMode;
    header.pointMode = fields.pointMode;
    header.channelDeltaRefsState = fields.channelDeltaRefsState;
    header.channelValuesHoldCount = fields.channelValuesHoldCount;
    header.channelValuesXRef = fields.channelValuesXRef;
    header.channelValuesTimeRefDouble = fields.channelValuesTimeRefDouble;
    header.channelDeltasHoldCount = fields.channelDeltasHoldCount;
    return true;
}

// The header must already hold the final counts, because it goes out ahead of the samples and its
// count also sizes the buffer.
bool encodeOscilloFile(const OscilloFileHeader& header, const OscilloCaptureSnapshot& snapshot, bool textForm,
                       std::string& bytes) {
    bytes.clear();
    // Just an estimate to avoid repeated growth, with 4 bytes for a binary value and 8 for one in
    // text; a longer text still fits because the string grows.
    bytes.reserve(kOscilloHeaderSize + size_t(header.numberOfValuesCaptured) * (textForm ? 8 : 4));
    appendOscilloHeader(bytes, header, !textForm);
    return appendOscilloSamples(bytes, header, snapshot.values.data(), snapshot.values.size(), !textForm);
}

// The file name alone decides between text and binary form. The whole content is built before the
// write, so the checks have passed by the time the target is touched.
bool saveOscilloFile(const std::string& name, const OscilloPageFields& fields, const OscilloCaptureSnapshot& snapshot) {
    OscilloFileHeader header;
    if (!fillFileHeader(fields, snapshot, header)) return false;
    const bool textForm = isOscilloTextFileName(name);
    std::string bytes;
    if (!encodeOscilloFile(header, snapshot, textForm, bytes)) {
        showError(stringPrintf(kOscilloWriteError, name.c_str()));
        return false;
    }
    std::string error;
    bool notCreated = false;
    if (!writeFileReplacing(name, bytes, &error, &notCreated)) {
        logPrintf("ERROR file open(%s,%s) failed: %s\n", name.c_str(), textForm ? "w" : "wb", error.c_str());
        // notCreated tells a file that could not be created from one whose writing failed later,
        // and so picks the message.
        showError(stringPrintf(notCreated ? kOscilloOpenForWritingError : kOscilloWriteError, name.c_str()) + " (" +
                  error + ")");
        return false;
    }
    logPrintf("INFO  file open(%s,%s) succeeded\n", name.c_str(), textForm ? "w" : "wb");
    return true;
}

// Fields that a file's version does not have get a fixed value or stay unset. A version 4 file,
// for example, supplies check boxes, step2x, firmware and units, but gets xstep 2 and line and
// point modes 0.
OscilloAppliedSettings settingsFromHeader(const OscilloFileHeader& h) {
    OscilloAppliedSettings s;
    for (size_t c = 0; c < 8; ++c) {
        OscilloChannelSettings& channel = s.channels[c];
        channel.udiv = h.udiv[c];
        channel.colour = colourOf(h, c);
        channel.source = h.comboDataChannelVal[c];
        channel.pos = h.pos[c];
        // Left empty for version 0, so the page can tell "not stored" from "unchecked".
        if (h.version >= 1) channel.checked = h.checkboxChannel[c] != 0;
        channel.unitsIndex = h.version >= 4 ? h.unitsIndexValueChannel[c] : 0;
    }
    s.join = h.join != 0;
    s.zero = h.zero != 0;
    s.over = h.over != 0;
    s.background = colourOf(h, 8);
    s.grid = colourOf(h, 9);
    s.zeroLine = colourOf(h, 10);
    s.triggerLevel = h.triggerLevel;
    s.step1 = h.step1;
    s.time1 = h.time1;
    s.step2 = h.step2;
    s.time2 = h.time2;
    s.stepStop = h.stepStop;
    s.stepStopTime = h.stepStopTime;
    if (h.version >= 2) s.step2x = h.step2x != 0;
    s.firmwareOfData = h.version > 2 ? h.firmware_version : 0;
    // From version 5 a stored 0.25 is raised to 1; older files get 2 whatever the header holds.
    s.xstep = h.version >= 5 ? std::max(h.xstep, 1.0f) : 2.0f;
    s.divider = 0;
    if (h.version >= 6) {
        s.lineMode = h.lineMode;
        s.pointMode = h.pointMode;
    }
    return s;
}

namespace {

constexpr const char* kReadErrorPrefix = "ERROR Unable to read datas from file: ";

}  // namespace

// Returns true only when every channel source and every list entry was found. The text may name
// several candidates, and the first that can be read is used even if its content then proves
// invalid.
bool loadSettingsFile(const std::string& text, OscilloLoadTarget& page) {
    // Comes before any check, so the capture is stopped even when the list is empty or no file
    // opens.
    page.stopForFileAccess();
    const std::vector<std::string> items = splitString(text, ";");
    if (items.empty()) {
        showError(stringPrintf(kOscilloOpenForReadingError, text.c_str()));
        return false;
    }
    std::string bytes;
    std::string shown;
    std::string problem;
    bool opened = false;
    for (const std::string& item : items) {
        const bool lastUsed = item == "lastused";
        // Keeps the resolved name, which the later messages and fileOpened need in place of the
        // word "lastused". For "lastused;a.txt" the remembered file is tried first and a.txt only
        // if that cannot be read.
        shown = lastUsed ? page.rememberedFile() : item;
        page.setShownFileName(shown);
        logPrintf("INFO  NBpageOszilloskop::loadSettingsFile(%s)\n", shown.c_str());
        const int read = readWholeFile(shown, bytes, &problem, kMaxOscilloFileBytes);
        if (read == 0) {
            opened = true;
            break;
        }
        // A file that is there but cannot be read was logged with its reason.
        if (!lastUsed && read == 1) logPrintf("ERROR file not found (%s)\n", shown.c_str());
    }
    if (!opened) {
        showError(stringPrintf(kOscilloOpenForReadingError, text.c_str()) +
                  (problem.empty() ? std::string() : " (" + problem + ")"));
        return false;
    }
    // The name counts as opened before its content is checked, so a file that fails to parse is
    // recorded too.
    page.fileOpened(shown);
    page.resetDisplay();

    // The box says why, as the log does: the user may not have the log at hand.
    auto failed = [&](const std::string& why) {
        // Replaces whatever is in use by an empty block, so no traces remain beside a failure
        // message.
        page.installSamples(SampleBlock(kSampleBlockCapacity));
        showError(stringPrintf(kOscilloReadError, shown.c_str()) + " (" + why + ")");
        return false;
    };
    // For failures found in this function, which have to be logged here before the box is shown.
    auto fail = [&](const std::string& why) {
        logPrintf("%s%s!\n", kReadErrorPrefix, why.c_str());
        return failed(why);
    };

    OscilloFileHeader header;
    SampleBlock block(kSampleBlockCapacity);
    std::string why;
    // Uses failed rather than fail, so no log line is added here for a parse error.
    if (readOscilloFile(bytes, page.fileDefaults(), header, block, nullptr, &why) != OscilloReadResult::ok)
        return failed(why);
    page.installSamples(block);

    const OscilloAppliedSettings settings = settingsFromHeader(header);
    const ScopeDriveScaling fileScaling{header.speedRPMmax, header.iDevice, header.current200percent};
    // Must come before the sources are selected, because adopting the firmware can refill the
    // source lists. With an open port the drive's own scaling stays, and a difference only warns
    // while the load goes on.
    if (!page.portOpen()) {
        page.adoptFileScaling(fileScaling, settings.firmwareOfData);
    } else if (!(page.driveScaling() == fileScaling)) {
        messageFunction(TranslateString(kOscilloScalingWarning), TranslateString("Warning"), kWarningStyle);
    }

    for (int c = 0; c < 8; ++c) {
        // The row is set before its source is looked up, so a miss at channel 3 ends the load with
        // rows 0 to 3 already changed.
        page.applyChannel(c, settings.channels[size_t(c)]);
        const int32_t code = settings.channels[size_t(c)].source;
        if (!page.selectChannelSource(c, code)) {
            return fail(stringPrintf("index for channel %d regid \"%s\" not found", c, Regid(code).toString().c_str()));
        }
    }
    // The 64-bit value holds both the unsigned choices and the signed register code of the trigger
    // source. A null name marks that source, whose error prints a register instead of a number.
    struct Selection {
        OscilloList list;
        int64_t value;
        const char* what;
    } selections[] = {
        {OscilloList::timeScale, header.comboTimeScaleVal, "time scale"},
        {OscilloList::triggerOn, header.comboTriggerOnVal, nullptr},
        {OscilloList::triggerEdge, header.comboTriggerEdgeVal, "trigger edge"},
        {OscilloList::triggerBuf, header.comboTriggerBufVal, "trigger buffer"},
        {OscilloList::triggerRun, header.comboTriggerRunVal, "trigger run"},
        {OscilloList::triggerPre, header.comboTriggerPreVal, "trigger pre"},
        {OscilloList::stepType, header.comboStepVal, "step"},
    };
    for (const Selection& selection : selections) {
        if (page.selectByItemData(selection.list, selection.value)) continue;
        return fail(selection.what == nullptr
                        ? stringPrintf("index for trigger on regid \"%s\" not found",
                                       Regid(header.comboTriggerOnVal).toString().c_str())
                        : stringPrintf("index for %s %d not found", selection.what, int32_t(selection.value)));
    }
    // Reached only after every lookup succeeded, because this step updates displays that depend on
    // the selected sources and lists.
    page.applyRest(settings);
    return true;
}
