#include "pages/wx/NBpageLogik.h"

#include "widgets/wx/FieldCommits.h"

#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/ReadingRelease.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/DriveWorker.h"
#include "widgets/ProvenRead.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/ComboBoxTools.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/PageInteraction.h"
#include "widgets/wx/ReadWriteTextMitLabelUndEinheit.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/StyleKeywords.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <memory>

wxDEFINE_EVENT(EVT_LOGIC_RESTORE_SELECTION, wxCommandEvent);

namespace {

wxStaticText* captionText(wxWindow* parent, const std::string& key, int width) {
    StaticTextOptions options;
    options.useLabelLook = true;
    options.style = defaultStaticTextStyle();
    wxStaticText* text = createStaticText(parent, key.empty() ? "" : TranslateString(key), wxDefaultPosition,
                                          wxSize(width, -1), options);
    text->SetMinSize(wxSize(width, -1));
    return text;
}

wxStaticText* spacerText(wxWindow* parent, int width) { return captionText(parent, "", width); }

void nothingSelected(const std::string& message) {
    messageFunction(TranslateString(message), TranslateString("Error"), kMessageErrorStyle);
}

// GTK: SetValue(false) on a radio button does nothing; selecting the partner clears it. Set in
// code, neither sends an event, so showing the drive's value never writes it back.
void showLevel(wxRadioButton* al, wxRadioButton* ah, bool activeHigh) {
    wxRadioButton* chosen = activeHigh ? ah : al;
    if (!chosen->GetValue()) chosen->SetValue(true);
}

// GTK turns a wheel over a drop-down into a new entry and a selection event: a drive setting
// must not change because the pointer passed over it, so the page's drop-downs take no wheel.
void ignoreWheel(wxComboBox* box) {
    box->Bind(wxEVT_MOUSEWHEEL, [](wxMouseEvent&) {});
}

void selectEntryOfValue(wxComboBox* box, int32_t value) {
    const int32_t index = comboBoxFindValue(box, value);
    if (index >= 0 && box->GetSelection() != index) box->SetSelection(index);
}

}  // namespace

NBpageLogik::NBpageLogik(wxWindow* parent, const BuiltInPageContext& context)
    : BuiltInPage(parent, context, Kind::Logic, kPageLogic, "Logic") {
    createControlsUnlessDeferred();
}

void NBpageLogik::createControls() {
    beginConstruction("blank_1-page");
    auto* pageSizer = new wxBoxSizer(wxHORIZONTAL);
    pageSizer->Add(buildIOBox(), 0, wxLEFT | wxTOP, 145);

    auto makeButton = [this](const char* label, int y, const char* tip) {
        auto element = std::make_unique<MorvexSettingsGUIElement>();
        element->kind = kKindButton;
        element->label = label;
        element->geometry.x = 548;
        element->geometry.y = y;
        element->geometry.w = 73;
        element->geometry.h = 22;
        auto* button = new ButtonWidget(this, nullptr, *element, false);
        button->SetName("button");
        button->setToolTipText(TranslateString(tip));
        ownElements_.push_back(std::move(element));
        return button;
    };
    upButton_ = makeButton("UP", 387, "Tooltip Button Up");
    downButton_ = makeButton("DOWN", 410, "Tooltip Button Down");

    // The page's size follows its sizer (no fixed minimum), laid out before the base
    // collects the children's places for rescaling.
    SetAutoLayout(true);
    SetSizer(pageSizer, true);
    pageSizer->SetSizeHints(this);
    pageSizer->Fit(this);
    endConstruction();

    // Bound after the base's handlers, so these run first and replace them.
    Bind(wxEVT_COMBOBOX, &NBpageLogik::onComboSelected, this);
    Bind(wxEVT_RADIOBUTTON, &NBpageLogik::onRadioSelected, this);
    Bind(wxEVT_CHILD_FOCUS, &NBpageLogik::onLogicChildFocus, this);
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& event) { onLogicFieldEvent(event, false); });
    Bind(EVT_EDIT_COMMITTED, [this](wxCommandEvent& event) { onLogicFieldEvent(event, true); });
    Bind(EVT_LOGIC_RESTORE_SELECTION, &NBpageLogik::onRestoreSelection, this);
    setDefaultField(var_[0]->field());
}

NBpageLogik::~NBpageLogik() {
    for (ReadWriteTextMitLabelUndEinheit* field : varFields_) delete field;
    varFields_.clear();
}

wxSizer* NBpageLogik::buildIOBox() {
    ioBox_ = new wxStaticBox(this, wxID_ANY, toWxString(TranslateString("Logic-Input-Output")), wxDefaultPosition,
                             wxDefaultSize, 0, "groupBox");
    auto* box = new wxStaticBoxSizer(ioBox_, wxVERTICAL);
    // The rows' children belong to the box (GTK draws children of a static box inside it).
    wxWindow* parent = ioBox_;

    auto* header = new wxBoxSizer(wxHORIZONTAL);
    header->Add(captionText(parent, "INPUT", 55), 0, 0, 0);
    header->Add(spacerText(parent, 150), 0, 0, 0);
    header->Add(spacerText(parent, 20), 0, 0, 0);
    // GTK draws a radio button no narrower than its indicator: the AL and AH captions take
    // that width (at least the 20 pixels of the design) so that they stand over their buttons.
    auto* probe = new wxRadioButton(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    const int radioWidth = std::max(20, probe->GetBestSize().x);
    probe->Destroy();
    header->Add(captionText(parent, "AL", radioWidth), 0, 0, 0);
    header->Add(captionText(parent, "AH", radioWidth), 0, 0, 0);
    box->Add(header, 0, 0, 0);

    size_t in = 0, out = 0;
    for (const LogicIoRow& spec : kLogicIoRows) {
        const std::string caption = spec.caption;
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(captionText(parent, caption, 55), 0, wxALIGN_CENTER_VERTICAL, 0);
        if (!spec.output) {
            InputRow& input = inputs_[in++];
            input.spec = &spec;
            input.function = createComboBox(parent, wxID_ANY, "", wxDefaultPosition, wxSize(150, -1));
            setToolTipText(input.function, TranslateString("Tooltip Logic Combo " + caption));
            fillFunctionCombo(input.function, "ComboLogicInput_", 31);
            ignoreWheel(input.function);
            // No function until the drive filled the row: the first entry would pass for the drive's.
            showNoDropDownEntry(*input.function);
            row->Add(input.function, 1, wxALL, 1);
            row->Add(spacerText(parent, 20), 0, 0, 0);
            input.al = new wxRadioButton(parent, wxID_ANY, "", wxDefaultPosition, wxSize(radioWidth, -1),
                                         wxRB_GROUP, wxDefaultValidator, "radioButton");
            input.ah = new wxRadioButton(parent, wxID_ANY, "", wxDefaultPosition, wxSize(radioWidth, -1), 0,
                                         wxDefaultValidator, "radioButton");
            // GTK always shows one of a pair selected: until the drive filled the row, the pair
            // is disabled, so that no level reads as the drive's.
            input.al->Disable();
            input.ah->Disable();
            setToolTipText(input.al, TranslateString("Tooltip Logic Radio " + caption + " AL"));
            setToolTipText(input.ah, TranslateString("Tooltip Logic Radio " + caption + " AH"));
            row->Add(input.al, 0, wxALL | wxALIGN_CENTER_VERTICAL, 0);
            row->Add(input.ah, 0, wxALL | wxALIGN_CENTER_VERTICAL, 0);
        } else {
            if (out == 0) {
                box->Add(10, 10);
                auto* outHeader = new wxBoxSizer(wxHORIZONTAL);
                outHeader->Add(captionText(parent, "OUTPUT", 55), 0, 0, 0);
                box->Add(outHeader, 0, 0, 0);
            }
            OutputRow& output = outputs_[out++];
            output.spec = &spec;
            const int widths[3] = {150, 75, 75};
            for (int i = 0; i < 3; ++i) {
                wxComboBox* combo = createComboBox(parent, wxID_ANY, "", wxDefaultPosition, wxSize(widths[i], -1));
                setToolTipText(combo, TranslateString(stringPrintf("Tooltip Logic Combo %s_%d", spec.caption, i + 1)));
                if (i == 0) fillRegisterCombo(combo);
                if (i == 1) fillFunctionCombo(combo, "ComboLogicOPN_", 15);
                if (i == 2) fillFunctionCombo(combo, "ComboLogicOP2_", 15);
                ignoreWheel(combo);
                showNoDropDownEntry(*combo);
                output.combos[size_t(i)] = combo;
                row->Add(combo, 0, wxALL, 1);
            }
        }
        box->Add(row, 0, 0, 0);
    }

    box->Add(10, 10);
    struct VarSpec {
        int n;
        int32_t regid;
    };
    // Built row by row: Var1 beside Var3, Var2 beside Var4.
    const VarSpec order[4] = {{1, 0xD1}, {3, 0xD3}, {2, 0xD2}, {4, 0xD4}};
    wxBoxSizer* row = nullptr;
    for (size_t i = 0; i < 4; ++i) {
        const VarSpec& var = order[i];
        ReadWriteTextMitLabelUndEinheit::Extras extras;
        extras.labelWidth = 55;
        extras.fieldName = TranslateString(stringPrintf("Logic Var%d", var.n));
        extras.toolTip = TranslateString(stringPrintf("Tooltip Register 0x%x", unsigned(var.regid)));
        auto* field = new ReadWriteTextMitLabelUndEinheit(parent, Regid(var.regid), port(),
                                                          TranslateString(stringPrintf("Var%d", var.n)), "",
                                                          wxSize(120, -1), &varLists_, extras);
        var_[var.n - 1] = field;
        varFields_.push_back(field);
        if (i % 2 == 0) {
            row = new wxBoxSizer(wxHORIZONTAL);
            row->Add(field->sizer(), 0, wxALIGN_CENTER_VERTICAL, 0);
            row->Add(spacerText(parent, 20), 0, 0, 0);
        } else {
            row->Add(field->sizer(), 0, wxALIGN_CENTER_VERTICAL, 0);
            box->Add(row, 0, 0, 0);
        }
    }
    return box;
}

void NBpageLogik::fillFunctionCombo(wxComboBox* box, const std::string& prefix, int32_t last) {
    bool registersListed = false;
    int32_t mergeFactor = 0;
    comboBoxFillFromSpec(box, prefix, 0, last, ".", "%s%d", registersListed, mergeFactor, port().firmwareVersion());
}

void NBpageLogik::fillRegisterCombo(wxComboBox* box) {
    box->Clear();
    bool firstShown = false;
    comboBoxFillRegisters(box, true, true, firstShown, nullptr, port().firmwareVersion(), true);
    // The output's source has 8 bits: a register that does not fit them is not offered, or
    // choosing it would make the output follow the register of its low 8 bits.
    for (int i = int(box->GetCount()) - 1; i >= 0; --i)
        if (!isLogicOutputSource(itemNumber(*box, unsigned(i)))) box->Delete(unsigned(i));
}

// ---- reading and writing the rows ----

void NBpageLogik::showInput(InputRow& row, uint32_t raw) {
    const LogicInput input = decodeLogicInput(raw);
    row.lastRead = raw;
    selectEntryOfValue(row.function, input.function);
    row.al->Enable();
    row.ah->Enable();
    showLevel(row.al, row.ah, input.activeHigh);
}

void NBpageLogik::showOutput(OutputRow& row, uint32_t raw) {
    const LogicOutput output = decodeLogicOutput(raw);
    row.lastRead = raw;
    selectEntryOfValue(row.combos[0], output.source);
    selectEntryOfValue(row.combos[1], output.second);
    selectEntryOfValue(row.combos[2], output.third);
}

void NBpageLogik::showNoValue(InputRow& row) {
    row.lastRead.reset();
    showNoDropDownEntry(*row.function);
    row.al->Disable();
    row.ah->Disable();
}

void NBpageLogik::showNoValue(OutputRow& row) {
    row.lastRead.reset();
    for (wxComboBox* combo : row.combos) showNoDropDownEntry(*combo);
}

void NBpageLogik::writeInput(InputRow& row) {
    if (row.function->GetSelection() < 0) {
        nothingSelected(stringPrintf("Nothing selected in Logic Input %s!", row.spec->caption));
        return;
    }
    const int32_t function = comboBoxGetSelectedValue(row.function);
    // A row the drive never filled shows no level: the drive's own goes with the function.
    const std::optional<bool> activeHigh = row.lastRead ? std::optional<bool>(row.ah->GetValue()) : std::nullopt;
    writeRow(
        row.spec->regid,
        [function, activeHigh](std::optional<uint32_t> drive) -> std::optional<uint32_t> {
            return encodeLogicInput({function, activeHigh ? *activeHigh : decodeLogicInput(*drive).activeHigh});
        },
        !activeHigh,
        [this, &row](std::optional<uint32_t> shown) {
            if (shown) showInput(row, *shown);
        },
        row);
}

void NBpageLogik::writeOutput(OutputRow& row) {
    // A row the drive never filled takes the drive's own codes where nothing is chosen.
    std::array<std::optional<int32_t>, 3> chosen{};
    for (size_t i = 0; i < 3; ++i) {
        if (row.combos[i]->GetSelection() >= 0) {
            chosen[i] = comboBoxGetSelectedValue(row.combos[i]);
        } else if (row.lastRead) {
            nothingSelected(stringPrintf("Nothing selected in Logic %s_%d!", row.spec->caption, int(i) + 1));
            return;
        }
    }
    const bool readFirst = !row.lastRead;
    writeRow(
        row.spec->regid,
        [chosen](std::optional<uint32_t> drive) -> std::optional<uint32_t> {
            const LogicOutput held = drive ? decodeLogicOutput(*drive) : LogicOutput{};
            const std::optional<uint16_t> value = encodeLogicOutput(
                {chosen[0].value_or(held.source), chosen[1].value_or(held.second), chosen[2].value_or(held.third)});
            if (!value) return std::nullopt;
            return uint32_t(*value);
        },
        readFirst,
        [this, &row](std::optional<uint32_t> shown) {
            if (shown) showOutput(row, *shown);
        },
        row);
}

void NBpageLogik::writeRow(int32_t regid, ComposeValue compose, bool readFirst,
                           std::function<void(std::optional<uint32_t>)> show, RowState& row) {
    // Offline the port says so at once, and the row shows the drive's last values again.
    if (!port().checkOnline(true)) {
        show(row.lastRead);
        return;
    }
    // Composed, written and read back on the drive worker, in the order changed: a change
    // never waits behind the drive. A row never filled reads the register first and keeps
    // what the user did not change as the drive holds it. The row shows what the drive holds
    // after it, or after a failed write the last values read.
    struct Result {
        bool wrote = false;
        std::optional<uint32_t> readBack;
    };
    auto result = std::make_shared<Result>();
    ++row.writesOnTheirWay;
    runOnDriveWorker(
        handOff_,
        [drive = &port(), regid, compose = std::move(compose), readFirst, result] {
            // The write keeps what the drive holds, and the row shows what it holds after it,
            // only from readings the line proved (a refuted one is asked again).
            std::optional<uint32_t> held;
            if (readFirst) {
                const std::optional<ProvenReading> read = readProven(*drive, Regid(regid));
                if (!read) return;
                held = read->raw;
                result->readBack = read->raw;
            }
            const std::optional<uint32_t> value = compose(held);
            if (!value) return;
            result->wrote = drive->writeRegisterLocked(Regid(regid), int32_t(*value), true);
            result->readBack.reset();
            if (!result->wrote) return;
            if (const std::optional<ProvenReading> read = readProven(*drive, Regid(regid))) result->readBack = read->raw;
        },
        [this, regid, result, show = std::move(show), &row] {
            --row.writesOnTheirWay;
            if (result->readBack) row.lastRead = *result->readBack;
            if (!result->wrote) show(row.lastRead);
            else if (result->readBack) show(*result->readBack);
            if (result->wrote) notifyRegisterWritten(this, Regid(regid), &row, port());
        });
}

bool NBpageLogik::readIoRegisters(const std::shared_ptr<IoReadings>& readings) {
    for (size_t i = 0; i < kLogicIoRows.size(); ++i) {
        const Regid regid(kLogicIoRows[i].regid);
        const ReadingStamp stamp = ReadingStamp::start(regidList(regid));
        int32_t value = 0;
        uint32_t raw = 0;
        if (!port().readRegisterLocked(regid, value, raw, false)) return false;
        // A row takes its reading once the line proved it; one the line refuted stays unread
        // (no value) until the fill asks again.
        ReadingRelease::whenProven([readings, i, reading = IoReading{stamp, raw}] { (*readings)[i] = reading; });
    }
    return true;
}

void NBpageLogik::showIoRegisters(const IoReadings& readings) {
    auto show = [&readings](size_t i, auto& row, auto showRow, auto showNone) {
        const std::optional<IoReading>& reading = readings[i];
        // A row this refresh did not read shows no value: what it showed may be another drive's.
        if (!reading) showNone(row);
        else showIfCurrent(reading->stamp, regidList(Regid(row.spec->regid)), [&] { showRow(row, reading->raw); });
    };
    for (size_t i = 0; i < 4; ++i) {
        show(i, inputs_[i], [this](InputRow& row, uint32_t raw) { showInput(row, raw); },
             [this](InputRow& row) { showNoValue(row); });
        show(i + 4, outputs_[i], [this](OutputRow& row, uint32_t raw) { showOutput(row, raw); },
             [this](OutputRow& row) { showNoValue(row); });
    }
}

// ---- refresh hooks ----

bool NBpageLogik::updateAll(int32_t commErrorCount) {
    // One busy cursor for the whole refresh: the ones of the steps below then only nest
    // (switching the cursor of every window costs as much as a register read).
    std::optional<wxBusyCursor> busy;
    if (onUiThread()) busy.emplace();
    auto readings = std::make_shared<IoReadings>();
    const bool ok = readIoRegisters(readings);
    if (onUiThread()) {
        showIoRegisters(*readings);
    } else {
        // Behind the rows' proofs: finishUpdateAll takes only proven rows.
        ReadingRelease::whenProven([this, readings] {
            std::lock_guard<std::mutex> hold(pendingMutex_);
            pendingReadings_ = *readings;
        });
    }
    if (!ok) return false;
    // The described items and (on this thread, else in finishUpdateAll) the Var fields.
    return BuiltInPage::updateAll(commErrorCount);
}

void NBpageLogik::finishUpdateAll() {
    std::optional<IoReadings> readings;
    {
        std::lock_guard<std::mutex> hold(pendingMutex_);
        readings.swap(pendingReadings_);
    }
    if (readings) showIoRegisters(*readings);
    BuiltInPage::finishUpdateAll();
}

bool NBpageLogik::readOwnFields() {
    for (ReadWriteTextMitLabelUndEinheit* field : varFields_)
        if (!field->field()->refreshFromRegisterAsync()) return false;
    return true;
}

bool NBpageLogik::refreshOwnFields() {
    if (!port().isOpen()) return false;
    wxBusyCursor busy;
    for (ReadWriteTextMitLabelUndEinheit* field : varFields_)
        if (!field->field()->refreshFromRegister()) return false;
    return true;
}

void NBpageLogik::onRegisterWritten(const RegisterWrittenNotice& notice) {
    // A row follows with the value the drive took, unless it wrote it or its own write is on
    // its way (the row shows the user's choice until its read-back).
    auto follow = [this, &notice](auto& rows, auto show) {
        for (auto& row : rows) {
            const Regid regid(row.spec->regid);
            if (static_cast<const void*>(&row) == notice.writerWidget || row.writesOnTheirWay > 0 ||
                !singleRegisterFollows(regid, notice))
                continue;
            if (std::optional<RegisterReading> reading = notice.readingOf(regid, port())) (this->*show)(row, reading->raw);
        }
    };
    follow(inputs_, &NBpageLogik::showInput);
    follow(outputs_, &NBpageLogik::showOutput);
    // The Var fields are kept in a list of their own: they follow as every field does.
    refreshFieldsOfRegister(varLists_, notice);
    BuiltInPage::onRegisterWritten(notice);
}

void NBpageLogik::setOnlineControls(bool online) {
    const bool enable = online && !port().isVirtual();
    upButton_->Enable(enable);
    downButton_->Enable(enable);
}

// ---- selection ----

ReadWriteText* NBpageLogik::varField(int n) const { return n >= 1 && n <= 4 ? var_[n - 1]->field() : nullptr; }

ReadWriteText* NBpageLogik::selectedVarField() const {
    for (ReadWriteTextMitLabelUndEinheit* field : varFields_)
        if (field->field() == selectedWidget) return field->field();
    return nullptr;
}

void NBpageLogik::ensureSelection() {
    if (ReadWriteText* field = selectedVarField()) {
        focusIfShown(field);
        return;
    }
    selectDefaultField();
}

void NBpageLogik::selectDefaultField() {
    selection().select(var_[0]->field());
    focusIfShown(var_[0]->field());
}

// ---- events ----

void NBpageLogik::onComboSelected(wxCommandEvent& event) {
    wxObject* source = event.GetEventObject();
    for (InputRow& row : inputs_) {
        if (source == row.function) {
            if (port().isOpen()) writeInput(row);
            return;
        }
    }
    for (OutputRow& row : outputs_) {
        for (wxComboBox* combo : row.combos) {
            if (source == combo) {
                if (port().isOpen()) writeOutput(row);
                return;
            }
        }
    }
    event.Skip();
}

void NBpageLogik::onRadioSelected(wxCommandEvent& event) {
    wxObject* source = event.GetEventObject();
    bool mine = false;
    for (InputRow& row : inputs_) {
        if (source == row.al || source == row.ah) {
            mine = true;
            // Offline the port says so ("Drive is not online!") and the row shows the drive's
            // last values again.
            writeInput(row);
            break;
        }
    }
    if (!mine) event.Skip();
    wxQueueEvent(this, new wxCommandEvent(EVT_LOGIC_RESTORE_SELECTION));
}

void NBpageLogik::onButton(wxCommandEvent& event) {
    // A pending edit of the selected field is committed before the button acts.
    if (wxWindow* selected = selection().selected()) {
        wxCommandEvent commit(EVT_EDIT_COMMITTED, selected->GetId());
        commit.SetEventObject(selected);
        onLogicFieldEvent(commit, true);
    }
    wxObject* source = event.GetEventObject();
    if (source == upButton_ || source == downButton_) {
        // The step is committed as any field's write: the other controls of the register follow.
        if (ReadWriteText* field = selectedVarField())
            stepSelectedField({&describedLists(), &varLists_}, field, source == upButton_ ? 1 : -1, false, this);
        return;
    }
    BuiltInPage::onButton(event);
}

void NBpageLogik::onLogicFieldEvent(wxCommandEvent& event, bool onlyIfChanged) {
    bool handled = false;
    commitFieldEvent({&describedLists(), &varLists_}, selection(), event, onlyIfChanged, this, &handled);
    if (!handled) event.Skip();
}

void NBpageLogik::onLogicChildFocus(wxChildFocusEvent& event) {
    wxWindow* child = event.GetWindow();
    if (child == upButton_ || child == downButton_) return;
    for (const InputRow& row : inputs_)
        if (child == row.al) return;
    selection().select(child);
}

void NBpageLogik::onRestoreSelection(wxCommandEvent&) { ensureSelection(); }
