#pragma once
// The Logic page: the functions of the drive's digital inputs and outputs and four logic
// variables. Each input row (Limit1, Limit2, Din1, Din2) is a function drop-down with an
// AL/AH pair, each output row (Dout1 to Dout4) a source register and two codes; a change is
// written to the drive at once and read back. A row the drive has not filled shows no value
// (nothing chosen, the AL/AH pair disabled) and its first change reads the register before it
// writes, keeping what the user did not change as the drive holds it. The variables are plain
// register fields.
// The rows are laid out by sizers inside one group box; UP and DOWN step the selected variable.
//
// The page's "GUI=Logic" items and its background come from the page base; the variables
// are kept out of the page's own lists so that the wheel steps only described fields.
//
// Threads: everything on the user-interface thread, except updateReadOnly (refresh worker,
// the base's: described items only), updateAll, which may run on a worker: it then only
// reads, and finishUpdateAll shows; and a row's write with its read-back, which runs on the
// drive worker's short lane and comes back through the page's hand-off.

#include "pages/LogicEncoding.h"
#include "pages/wx/BuiltInPage.h"
#include "widgets/RegisterBinding.h"
#include "widgets/wx/UiThread.h"

#include <wx/combobox.h>
#include <wx/radiobut.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ButtonWidget;
class ReadWriteText;
class ReadWriteTextMitLabelUndEinheit;
class wxStaticBox;

wxDECLARE_EVENT(EVT_LOGIC_RESTORE_SELECTION, wxCommandEvent);

class NBpageLogik : public BuiltInPage {
public:
    NBpageLogik(wxWindow* parent, const BuiltInPageContext& context);
    ~NBpageLogik() override;

    // ---- refresh hooks ----
    bool updateAll(int32_t commErrorCount) override;
    void finishUpdateAll() override;
    void onRegisterWritten(const RegisterWrittenNotice& notice) override;
    void setOnlineControls(bool online) override;

    // ---- selection ----
    void refocus() override { ensureSelection(); }
    void ensureSelection() override;
    void selectDefaultField() override;

    // What a row knows of its register besides what it shows.
    struct RowState {
        std::optional<uint32_t> lastRead;  // the register as last read from the drive; none: not live
        int32_t writesOnTheirWay = 0;      // while one is, the row shows the user's choice
    };
    struct InputRow : RowState {
        const LogicIoRow* spec = nullptr;
        wxComboBox* function = nullptr;
        wxRadioButton* al = nullptr;
        wxRadioButton* ah = nullptr;
    };
    struct OutputRow : RowState {
        const LogicIoRow* spec = nullptr;
        std::array<wxComboBox*, 3> combos{};  // source register, second code, third code
    };

    // Writes what the row shows and reads it back, on the drive worker (the change never waits
    // behind the drive); the row shows the value read back once it came. Nothing selected: the
    // row's message, nothing written. Offline or a failed write: the row shows the last values
    // read again.
    void writeInput(InputRow& row);
    void writeOutput(OutputRow& row);

    std::array<InputRow, 4>& inputRows() { return inputs_; }
    std::array<OutputRow, 4>& outputRows() { return outputs_; }
    // Var1 to Var4 in build order Var1, Var3, Var2, Var4.
    const std::vector<ReadWriteTextMitLabelUndEinheit*>& varFields() const { return varFields_; }
    ReadWriteText* varField(int n) const;  // n = 1..4
    ButtonWidget* upButton() const { return upButton_; }
    ButtonWidget* downButton() const { return downButton_; }
    wxStaticBox* ioBox() const { return ioBox_; }

protected:
    // The Var fields read their registers (user-interface thread, busy cursor).
    bool refreshOwnFields() override;
    // The Var fields read their registers on the drive worker and hand them over.
    bool readOwnFields() override;
    // UP/DOWN step the selected Var field; other buttons go to the described items.
    void onButton(wxCommandEvent& event) override;

private:
    void createControls() override;
    wxSizer* buildIOBox();
    // A function drop-down from the translation-key series "<prefix>0" to "<prefix><last>".
    void fillFunctionCombo(wxComboBox* box, const std::string& prefix, int32_t last);
    void fillRegisterCombo(wxComboBox* box);
    // A row shows the drive's value (and is live from then on), or no value: no function, no
    // code, the level pair disabled.
    void showInput(InputRow& row, uint32_t raw);
    void showOutput(OutputRow& row, uint32_t raw);
    void showNoValue(InputRow& row);
    void showNoValue(OutputRow& row);
    // The value a row writes, made on the drive worker from what the user chose and, for a row
    // never filled, the register as the drive holds it (none: not read first); none: nothing
    // to write.
    using ComposeValue = std::function<std::optional<uint32_t>(std::optional<uint32_t> drive)>;
    // Writes a row's register on the drive worker (reading it first when `readFirst`) and
    // reads it back; `show` gets what the row shows then (none: it stays), the row's
    // `lastRead` the value read back. A write the drive took is told to every other control
    // of the register, with the value it took.
    void writeRow(int32_t regid, ComposeValue compose, bool readFirst, std::function<void(std::optional<uint32_t>)> show,
                  RowState& row);
    // One I/O register as a refresh read it.
    struct IoReading {
        ReadingStamp stamp;
        uint32_t raw = 0;
    };
    using IoReadings = std::array<std::optional<IoReading>, 8>;
    // Reads the eight I/O registers into `readings`; false at the first failure.
    // Each row's reading joins `readings` once the line proved it.
    bool readIoRegisters(const std::shared_ptr<IoReadings>& readings);
    // A row shows its reading while it is current (a change of the row since the read shows
    // what the drive took instead); a row the refresh did not read shows no value.
    void showIoRegisters(const IoReadings& readings);
    ReadWriteText* selectedVarField() const;
    // Enter or a focus-loss commit: described fields first, then the Var fields.
    void onLogicFieldEvent(wxCommandEvent& event, bool onlyIfChanged);

    void onComboSelected(wxCommandEvent& event);
    void onRadioSelected(wxCommandEvent& event);
    void onLogicChildFocus(wxChildFocusEvent& event);
    void onRestoreSelection(wxCommandEvent& event);

    ButtonWidget* upButton_ = nullptr;
    ButtonWidget* downButton_ = nullptr;
    std::array<InputRow, 4> inputs_{};
    std::array<OutputRow, 4> outputs_{};
    ReadWriteTextMitLabelUndEinheit* var_[4] = {};
    std::vector<ReadWriteTextMitLabelUndEinheit*> varFields_;
    wxStaticBox* ioBox_ = nullptr;
    WindowHandOff handOff_{this};  // the rows' writes come back through it

    // The buttons' elements (a page built in code describes its own controls).
    std::vector<std::unique_ptr<MorvexSettingsGUIElement>> ownElements_;
    // The Var fields' own lists: their Enter and focus-loss commits, but not the page's lists,
    // so that the mouse wheel never steps a variable.
    WidgetLists varLists_;

    // A full refresh on a worker leaves its readings here for finishUpdateAll.
    std::mutex pendingMutex_;
    std::optional<IoReadings> pendingReadings_;
};
