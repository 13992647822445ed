#pragma once
// The oscilloscope tab of the main window: eight channel rows (source, units, Pos, UDiv,
// shown, colour), the capture and trigger lists, the step generator's fields, the file
// buttons and the trace panel. The page owns the capture engine and the step generator and
// answers the main window's refresh hooks and the scripts' page registers.
//
// User-interface thread, except updateReadOnly (the read-only refresh worker: it only
// signals) and stopCaptureThread (any thread: the port-closing path).

#include "scope/CaptureEngine.h"
#include "scope/ChannelScaling.h"
#include "scope/OscilloCsvExport.h"
#include "scope/OscilloFileLoadSave.h"
#include "scope/ScopePageState.h"
#include "scope/ScopeRegisterAnswers.h"
#include "scope/StepGenerator.h"
#include "settings/ElementLookup.h"
#include "widgets/OscilloscopeService.h"
#include "widgets/PageCommonStuff.h"
#include "widgets/PageRefreshHooks.h"
#include "widgets/wx/BitmapHelper.h"
#include "widgets/wx/PageInteraction.h"
#include "widgets/wx/UiThread.h"

#include <wx/bitmap.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class MorvexSettings;
class MorvexSettingsGUIElement;
struct PageDescription;
class RegisterMinMax;
class ScopeTracePanel;
class ButtonWidget;
class ZolmarPort;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

// A file dialog as the page asks for one; the chooser fills `path` on OK.
struct OscilloFileChoice {
    std::string title;
    std::string wildcard;
    std::string folder;
    std::string fileName;
    bool save = false;
    std::string path;  // the chosen full path
};

// What the page needs of the main window's preferences and dialogs (the shell supplies it;
// tests give their own). Keys: "OscilloscopeDataDirectory", "OscilloscopeDataFilename",
// "OscilloscopeCSVDirectory", "OscilloscopeCSVFilename".
struct OscilloscopePageServices {
    std::function<std::string(const std::string& key, const std::string& fallback)> readPreference;
    std::function<void(const std::string& key, const std::string& value)> writePreference;
    // Shows the dialog; false on cancel. Null: the toolkit's file dialog.
    std::function<bool(OscilloFileChoice& choice)> chooseFile;
};

class NBpageOszilloskop : public wxPanel,
                         public PageCommonStuff,
                         public PageRefreshHooks,
                         public OscilloscopeService,
                         private CaptureView,
                         private StepView,
                         private OscilloLoadTarget {
public:
    NBpageOszilloskop(wxWindow* parent, ZolmarPort& port, const RegisterMinMax& limits, MorvexSettings& settings,
                      OscilloscopePageServices services = {});
    ~NBpageOszilloskop() override;

    // Copies the typed oscilloscope settings into the page (the main window, after building it).
    void applySettings(const MorvexSettings& settings);

    // ---- the main window's hooks ----
    Kind kind() const override { return Kind::Oscilloscope; }
    std::string name() const override { return "Oscilloscope"; }
    void setOnline(bool online);
    void setOnlineControls(bool online) override { setOnline(online); }
    // Stops the step generator and the capture, disables the capture buttons, " idle".
    void stopAll();
    // Worker of the read-only cycle: stops the step generator by flag when offline; reads nothing.
    bool updateReadOnly() override;
    void finishReadOnly(bool online) override;
    bool updateAll(int32_t commErrorCount) override;
    void finishUpdateAll() override;
    bool updateFromDrive(bool onlyShown);
    void onRegisterWritten(const RegisterWrittenNotice& notice) override;
    void setShownInNotebook(bool shown) override { shown_.store(shown); }
    void exportScriptVariables() override;
    // Any thread: stops and joins the capture thread (before the port closes).
    void stopCaptureThread();
    void stopStepGenerator() override;
    void enableStepGenerator(bool allow);

    // ---- files ----
    bool loadSettingsFile(const std::string& list);
    bool loadFileDialog();
    bool saveFileDialog();
    bool saveFile(const std::string& name);
    bool saveCsvDialog();
    bool exportCsv(const std::string& path);

    // ---- scripts ----
    bool pagesRead(const Regid& regid, int32_t& value, uint32_t& raw, bool& isUnsigned) override;
    int32_t pagesWriteRead(const Regid& regid, uint32_t word, int32_t* words, int32_t count) override;
    bool stepSelected(int32_t step, bool focusRequired, bool enabled, bool flag) override;
    void ensureSelection() override;
    // After the main window rescaled the page: the trigger indicators follow the picture.
    void setScaleChildren(float x, float y) override;

    // ---- actions of the buttons ----
    void startCapture();
    void stopCapture();
    bool isCapturing();
    bool captureThreadEndTaken() { return engine_->threadEndTaken(); }
    bool stepGeneratorRunning() const { return steps_->running(); }
    // Every display of the step register follows the generator's writes through `writes`.
    void setStepWriteListener(RegisterWriteWatch::Listener writes) { steps_->setWriteListener(std::move(writes)); }
    void cyclePen();

    // The published values the shell reads (user-interface thread).
    const std::string& shownFileName() const { return shownFileName_; }
    // The drive's scaling registers as the page keeps them (206, 217, 198).
    ScopeDriveScaling driveScaling() const override { return scaling_; }
    int32_t fileLoads() const { return fileLoads_; }
    int32_t fileSaves() const { return fileSaves_; }
    // Any thread (the read-only worker exports them as shared variables).
    struct PublishedFileState {
        std::string fileName;
        int32_t loads = 0;
        int32_t saves = 0;
        ScopeDriveScaling scaling;  // the drive's (or the loaded file's) scaling registers
    };
    PublishedFileState publishedFileState() const;
    void setScaleChannelMode(int32_t mode) { scaleChannelMode_.store(mode); }
    // Loads files dropped on the main window or named by its file actions.
    bool loadOscilloscopeFiles(const std::string& names) { return loadSettingsFile(names); }

    // The windows (for the main window's layout and the tests).
    ScopeTracePanel* tracePanel() const { return trace_; }
    wxComboBox* channelSource(int c) const { return rows_[size_t(c)].source; }
    wxButton* unitsButton(int c) const { return rows_[size_t(c)].units; }
    wxTextCtrl* channelPos(int c) const { return rows_[size_t(c)].pos; }
    wxTextCtrl* channelUDiv(int c) const { return rows_[size_t(c)].udiv; }
    ButtonWidget* channelShown(int c) const { return rows_[size_t(c)].shown; }
    wxButton* channelColourButton(int c) const { return rows_[size_t(c)].colourButton; }
    // 0 the level indicator left of the canvas, 1 and 2 the trigger instant's above and below.
    wxWindow* triggerIndicator(int i) const { return triggerIndicators_[size_t(i)]; }
    wxComboBox* triggerBuf() const { return comboTriggerBuf_; }
    wxComboBox* triggerRun() const { return comboTriggerRun_; }
    wxComboBox* timeScale() const { return comboTimeScale_; }
    wxComboBox* triggerPre() const { return comboTriggerPre_; }
    wxComboBox* triggerOn() const { return comboTriggerOn_; }
    wxComboBox* triggerEdge() const { return comboTriggerEdge_; }
    wxTextCtrl* triggerLevel() const { return textTriggerLevel_; }
    wxComboBox* stepType() const { return comboStep_; }
    ButtonWidget* step2x() const { return checkboxStep2x_; }
    ButtonWidget* step3x() const { return checkboxStep3x_; }
    wxTextCtrl* stepField(int i) const { return stepFields_[size_t(i)]; }  // Step1, Time1, Step2, Time2, Stop, Time stop
    wxButton* stepStartButton() const { return buttonStepStart_; }
    wxButton* stepStopButton() const { return buttonStepStop_; }
    wxButton* captureStartButton() const { return buttonCaptureStart_; }
    wxButton* captureStopButton() const { return buttonCaptureStop_; }
    wxButton* openButton() const { return buttonOpen_; }
    wxButton* saveButton() const { return buttonSave_; }
    wxButton* csvButton() const { return buttonCsv_; }
    wxButton* penButton() const { return buttonPen_; }
    wxButton* upButton() const { return buttonUp_; }
    wxButton* downButton() const { return buttonDown_; }
    ButtonWidget* joinBox() const { return checkboxJoin_; }
    // Join, Over, Zero, Units, Trig, Label, AbsDelta, InvColours.
    ButtonWidget* optionBox(int i) const { return optionBoxes_[size_t(i)]; }
    wxButton* schemeColourButton(int i) const { return schemeColourButtons_[size_t(i)]; }  // B, K, Z, T
    wxComboBox* unitsPopup() const { return comboUnitsPopup_; }
    int lineMode() const { return lineMode_; }
    int pointMode() const { return pointMode_; }
    int unitsIndex(int c) const { return rows_[size_t(c)].unitsIndex; }
    int unitsCount(int c) const { return rows_[size_t(c)].unitsCount; }
    ScopePageState& state() { return state_; }
    // The description text made for a control from its label key (none when it has none).
    wxStaticText* labelOf(const wxWindow* control) const;
    // The widgets of the page's own "GUI=" block (below and on top of the page's controls).
    WidgetLists& describedLists() { return describedLists_; }
    const BackgroundHelper& backgroundPicture() const { return backgroundHelper_; }

private:
    struct ChannelRow {
        wxComboBox* source = nullptr;
        wxButton* units = nullptr;
        wxTextCtrl* pos = nullptr;
        wxTextCtrl* udiv = nullptr;
        ButtonWidget* shown = nullptr;
        wxButton* colourButton = nullptr;
        Colour colour;
        ChannelScaling scaling;
        int unitsIndex = 0;
        int unitsCount = 0;
        std::string savedUDiv;
    };

    // The page's "GUI=" block: its items below the page's controls (and the background
    // picture), then, after the controls, its LED groups and its items on top.
    PageDescription& describedItems();
    void buildDescribedItemsBelow();
    void buildDescribedItemsOnTop();
    void onPaint(wxPaintEvent& event);
    // Where each group of the page's own controls goes: its defaults, or the description's
    // element of the group's kind and name. All are looked up before any described item is
    // built, so that an element taken for a group never becomes a widget of its own.
    struct GroupPlacement {
        ElementPlacement at;
        MorvexSettingsGUIElement* element = nullptr;
    };
    struct Placements {
        GroupPlacement options, schemeColours, source, pos, udiv, shown, colour, capture, trigger, stepType, step2x,
            step3x, steps, status, zoomReset, zoomMode, zoomX, zoomY, zoomXY, time, deltaTime, values, deltas, canvas;
    };
    void findPlacements();
    // The look (font, colours) of the group's element, when the description has one.
    static void applyGroupLook(const GroupPlacement& group, wxWindow* window);
    // The description (and tool tip) left of a control from its label key, in the look of
    // the group's element.
    void labelControl(wxWindow* control, const std::string& key, int32_t descWidth, const GroupPlacement& group,
                      bool setToolTip);
    void buildControls();
    // A check box of a group: the group's element (or a plain one) placed at `position`, so
    // that the element's click and binding properties apply; it never writes to the drive.
    ButtonWidget* createCheckBox(const char* text, const wxPoint& position, const wxSize& size,
                                 const GroupPlacement& group, bool on);
    void fillChannelSourceList(wxComboBox* box);
    void fillTriggerSourceList(wxComboBox* box, bool reset);
    void refillSourceLists();
    void setFileDefaults();
    void setColourButtonLook(wxButton* button, const Colour& colour);

    // Copies the lists and fields into the selections the engine reads.
    void syncSelections();
    void syncView();
    void redraw();
    // The channel row whose Pos or UDiv field this is (-1 none); `isUDiv` tells which.
    int channelRowOf(const wxWindow* field, bool& isUDiv) const;
    // A channel's Pos or UDiv changed: the other field follows by the rescaling rule.
    void rescaleChannelRow(int channel, bool udivChanged);
    void applyRunModeLimits();
    void updateUnitsButtons(wxComboBox* changed);
    void applyChannelUnits(int c);
    const MorvexSettingsReg* sourceDefinition(int c) const;
    std::string channelValueText(int c, int32_t raw, bool withUnits, bool withSuffix) const;
    // What a channel's value texts need (its units and definition), for the readouts and the CSV export.
    ScopeValueInputs channelValueInputs(int c, const Regid& regid) const;
    void updateFileButtons();
    void updateStopFields();
    void setCaptureButtonsEnabled(bool enable);
    bool stopRoll();
    // Redraws the data in use soon (calls that come meanwhile join the one redraw).
    void notifyDataReady();
    void stopForFile();

    // ---- handlers ----
    void onButton(wxCommandEvent& event);
    void onUnitsRightUp(int c);
    void onCheckBox(wxCommandEvent& event);
    void onComboChanged(wxCommandEvent& event);
    void onTextEnter(wxCommandEvent& event);
    void onChildFocus(wxChildFocusEvent& event);
    void onMouseWheel(wxMouseEvent& event);
    void editColour(wxButton* button, Colour& colour, const std::string& title);
    void openUnitsPopup(int c);

    // ---- CaptureView ----
    void showStatus(const std::string& text, int32_t colour) override;
    void showEndedStatus(const std::string& text, int32_t colour) override;
    // A capture's data arrived: they belong to the connected drive's firmware.
    void dataReady() override;
    void captureLabel(const std::string&) override {}
    void setCaptureControlsEnabled(bool enable, bool idle) override;
    void placeTriggerIndicators() override;
    void captureEnded() override;
    bool startRollTicker(int32_t periodMs) override;
    void captureStarted(bool rolling) override;
    // ---- StepView ----
    void setStepControlsEnabled(bool enable) override;
    void setStepButtonsEnabled(bool enable) override;
    // ---- OscilloLoadTarget ----
    void stopForFileAccess() override { stopForFile(); }
    std::string rememberedFile() const override;
    void setShownFileName(const std::string& name) override;
    void fileOpened(const std::string& name) override;
    void resetDisplay() override;
    const OscilloFileHeader& fileDefaults() const override { return fileHeader_; }
    void installSamples(const SampleBlock& block) override;
    bool portOpen() const override;
    void adoptFileScaling(const ScopeDriveScaling& scaling, uint32_t firmwareOfData) override;
    void applyChannel(int channel, const OscilloChannelSettings& settings) override;
    bool selectChannelSource(int channel, int32_t code) override;
    bool selectByItemData(OscilloList list, int64_t value) override;
    void applyRest(const OscilloAppliedSettings& settings) override;

    OscilloPageFields pageFields() const;
    OscilloCaptureSnapshot snapshot() const;
    std::string readPref(const std::string& key, const std::string& fallback) const;
    void writePref(const std::string& key, const std::string& value);
    bool chooseFile(OscilloFileChoice& choice);
    std::string chooseSavePath(const char* title, const char* wildcard, const std::string& prefKey);

    ZolmarPort& port_;
    MorvexSettings& settings_;
    OscilloscopePageServices services_;
    ScopePageState state_;
    CaptureSelections selections_;
    std::unique_ptr<CaptureEngine> engine_;
    std::unique_ptr<StepGenerator> steps_;
    std::unique_ptr<ScopeRegisterAnswers> answers_;
    ScopeTracePanel* trace_ = nullptr;

    WidgetLists describedLists_;
    // The 0.25 s rule and the selection of the described fields (the page's own fields
    // keep the page's rule).
    PageSelection describedSelection_{*this};
    wxBitmap backgroundPicture_;
    BackgroundHelper backgroundHelper_;
    std::vector<std::pair<const MorvexSettingsGUIElement*, const wxBitmap*>> pictures_;

    Placements placements_;
    std::vector<std::pair<const wxWindow*, wxStaticText*>> labels_;
    std::array<ButtonWidget*, 8> optionBoxes_{};
    std::array<wxButton*, 4> schemeColourButtons_{};
    std::array<ChannelRow, 8> rows_{};
    ButtonWidget *checkboxJoin_ = nullptr, *checkboxOver_ = nullptr, *checkboxZero_ = nullptr,
                 *checkboxUnits_ = nullptr, *checkboxTrig_ = nullptr, *checkboxLabel_ = nullptr,
                 *checkboxAbsDelta_ = nullptr, *checkboxInvColours_ = nullptr;
    wxButton *buttonColourBack_ = nullptr, *buttonColourGrid_ = nullptr, *buttonColourZero_ = nullptr,
             *buttonColourTrig_ = nullptr;
    wxComboBox *comboTriggerBuf_ = nullptr, *comboTriggerRun_ = nullptr, *comboTimeScale_ = nullptr,
               *comboTriggerPre_ = nullptr, *comboTriggerOn_ = nullptr, *comboTriggerEdge_ = nullptr,
               *comboStep_ = nullptr;
    wxTextCtrl* textTriggerLevel_ = nullptr;
    ButtonWidget *checkboxStep2x_ = nullptr, *checkboxStep3x_ = nullptr;
    // Every check box above (options, channel rows, steps), for the click dispatch.
    std::vector<ButtonWidget*> checkBoxes_;
    // The elements the check boxes were made from (they keep references).
    std::vector<std::unique_ptr<MorvexSettingsGUIElement>> checkBoxElements_;
    std::array<wxTextCtrl*, 6> stepFields_{};
    wxButton *buttonStepStart_ = nullptr, *buttonStepStop_ = nullptr, *buttonUp_ = nullptr, *buttonDown_ = nullptr,
             *buttonCaptureStart_ = nullptr, *buttonCaptureStop_ = nullptr, *buttonPen_ = nullptr,
             *buttonOpen_ = nullptr, *buttonSave_ = nullptr, *buttonCsv_ = nullptr;
    wxComboBox* comboUnitsPopup_ = nullptr;
    int unitsPopupChannel_ = -1;
    std::array<wxWindow*, 3> triggerIndicators_{};

    Colour background_, grid_, zeroLine_, triggerColour_;
    int lineMode_ = 0, pointMode_ = 0;
    bool captureIdle_ = true, stepIdle_ = true;
    std::atomic<int32_t> scaleChannelMode_{0};  // set by the shell's shared-variable cycle
    WheelFactors wheel_;
    CsvSettings csv_;
    int32_t invertAmount_ = 100;
    int32_t rollDrawGap_ = 0;  // "osciRollDrawGap=": which gaps of a roll view are bridged
    std::array<int32_t, 5> sourceSections_{-1, -1, -1, -1, -1};
    ScopeDriveScaling scaling_;
    uint32_t firmwareOfData_ = 0;
    OscilloFileHeader fileHeader_;
    std::string shownFileName_;
    int32_t fileLoads_ = 0, fileSaves_ = 0;
    // A copy of the three for other threads.
    mutable std::mutex publishedLock_;
    PublishedFileState published_;
    // The drive's scaling read by a full refresh on a worker, until the page takes it.
    std::optional<ScopeDriveScaling> pendingScaling_;
    void publishFileState();
    wxWindow* previousSelection_ = nullptr;

    // Read-only cycle: the worker only signals; the user-interface phase acts.
    std::atomic<bool> shown_{false};
    std::atomic<bool> stopStepsRequested_{false};
    // Roll redraws: ticks that arrive while one is pending are coalesced into it.
    wxTimer redrawTimer_;
    bool redrawPending_ = false;
    bool statusHasToolTip_ = false;  // an ended capture's status carries its whole text
    // The roll view's clock: a timer's ticks never pile up in the queue.
    wxTimer rollTimer_;
    // Readings the drive worker takes for the page (dropped when the page has gone).
    WindowHandOff handOff_{this};
};

// The page as the main window builds it (ninth among the pages built in code).
NBpageOszilloskop* createOscilloscopePage(wxWindow* parent, ZolmarPort& port, const RegisterMinMax& limits,
                                          MorvexSettings& settings, OscilloscopePageServices services);
