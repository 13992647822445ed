/*
 * Builds the window for the CAN connection's settings and moves their texts between its controls
 * and the caller's record. The constructor lays out the rows and fills the channel list;
 * setValues() then writes the fields, and getValues() collects them again and leaves the parsing
 * to readCanFieldTexts(). Field sizes depend on the font, so they are measured at creation and
 * once more after the first show. Each change from hidden to shown also gives the channel list a
 * chance to be rebuilt.
 */
#include "dialogs/wx/CanParametersDialog.h"

#include "core/TranslateString.h"
#include "drive/PCANPort.h"
#include "widgets/wx/ComboBoxTools.h"
#include "widgets/wx/WxText.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

// The designed width, or the text's own where the theme's font needs more.
wxSize atLeast(wxWindow* control, int width) {
    // A best width of 75 for a designed 60 gives 75, while a best width of 40 gives 60. The result
    // also becomes the minimum size, so a sizer does not go below it.
    wxSize size = control->GetBestSize();
    size.x = std::max(size.x, width);
    control->SetMinSize(size);
    return size;
}

// Grows a text field to what its font needs for an identifier: a theme that lets fields
// shrink to their content would otherwise cut its digits at the bottom. True when it grew.
bool fitToIdentifier(wxTextCtrl* field) {
    // The sample has eight digits, the length of the longest extended CAN identifier, which has 29
    // bits.
    wxSize size = field->GetSizeFromTextSize(field->GetTextExtent("18ff1234"));
    // IncTo() raises each dimension separately and lowers neither, so a field is never made
    // smaller here. When nothing was raised, the sizes are equal and the caller learns that no new
    // layout is needed.
    size.IncTo(field->GetSize());
    if (size == field->GetSize()) return false;
    field->SetMinSize(size);
    field->SetSize(size);
    return true;
}

wxTextCtrl* valueField(wxWindow* parent, int width) {
    auto* field = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1),
                                 wxTE_PROCESS_ENTER);
    fitToIdentifier(field);
    return field;
}

wxStaticText* caption(wxWindow* parent, const char* text, int width) {
    auto* label = new wxStaticText(parent, wxID_ANY, toWxString(TranslateString(text)));
    atLeast(label, width);
    return label;
}

// A name that gives no channel handle counts as unavailable, and the availability check is then
// not made.
bool channelAvailable(const std::string& name) {
    platform::pcan::Handle handle = 0;
    return pcanChannelFromName(name, handle) && pcanChannelAvailable(handle);
}

}  // namespace

DialogCommunicationCAN::DialogCommunicationCAN(wxWindow* parent, int32_t pcanDropDown)
    : DialogWidget(parent, wxID_ANY, "CommunicationCAN", wxPoint(100, 50), wxSize(100, 100),
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      pcanDropDown_(pcanDropDown) {
    SetName("dialog");
    auto* rows = new wxBoxSizer(wxVERTICAL);

    auto* portRow = new wxBoxSizer(wxHORIZONTAL);
    portRow->Add(caption(this, "CAN Port", 60), 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 10);
    portCombo_ = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(140, -1), 0, nullptr,
                                wxCB_READONLY, wxDefaultValidator, "comboBox");
    portRow->Add(portCombo_, 0, wxLEFT | wxRIGHT, 10);
    rows->Add(portRow, 0, wxTOP, 10);

    auto* rateRow = new wxBoxSizer(wxHORIZONTAL);
    rateRow->Add(caption(this, "CAN Baud", 60), 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 10);
    bitRate_ = valueField(this, 120);
    rateRow->Add(bitRate_, 0, wxLEFT, 10);
    rateRow->Add(caption(this, "CAN kbps", 45), 0, wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
    rows->Add(rateRow, 0, wxTOP, 10);

    // The field and check box pointers are passed by reference, so one lambda builds both
    // identifier rows and sets the members that belong to each.
    auto identifierRow = [this](const char* label, wxTextCtrl*& field, wxCheckBox*& extended) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(caption(this, label, 60), 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 10);
        field = valueField(this, 120);
        row->Add(field, 0, wxLEFT, 10);
        row->Add(caption(this, "CAN hex", 45), 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
        extended = new wxCheckBox(this, wxID_ANY, toWxString(TranslateString("CAN ext")));
        atLeast(extended, 70);
        row->Add(extended, 0, wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL, 10);
        return row;
    };
    rows->Add(identifierRow("CAN TxID", txId_, txExtended_), 0, wxTOP, 10);
    rows->Add(identifierRow("CAN RxID", rxId_, rxExtended_), 0, wxTOP | wxBOTTOM, 10);

    fillPortList();
    SetSizerAndFit(rows);
    // Handling the close event by hiding keeps the window and its texts, so getValues() still
    // works after the user has closed it.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Hide(); });
}

bool DialogCommunicationCAN::Show(bool show) {
    const bool changed = DialogWidget::Show(show);
    // A call that doesn't change the visibility does nothing further, so showing a visible window
    // again leaves the channel list alone.
    if (show && changed) {
        // Shown the first time, the fields measure their text once the toolkit has given
        // them the font and style they show it in (after this show has been handled).
        if (!fittedToFont_) {
            // Set before the deferred call runs, so hiding and showing the window again in the
            // meantime doesn't queue a second measurement.
            fittedToFont_ = true;
            CallAfter([this] {
                bool grown = false;
                // The call stands to the left of the "||" so that each field is fitted; the other
                // way round, the first one that grew would stop the rest from being measured.
                for (wxTextCtrl* field : {bitRate_, txId_, rxId_}) grown = fitToIdentifier(field) || grown;
                if (!grown) return;
                // The fields' new minimum sizes reach the window only through the sizer: this
                // resizes the window to fit them, and Layout() then places the controls.
                GetSizer()->SetSizeHints(this);
                Layout();
            });
        }
        fillPortList();
    }
    return changed;
}

void DialogCommunicationCAN::fillPortList() {
    if (!canChannelListNeedsRefill(pcanDropDown_, portCombo_->GetCount() == 0)) return;
    // Taken before Clear(), which also drops the selection; the text is selected again once the
    // new entries are in.
    const std::string chosen = toStdString(portCombo_->GetValue());
    portCombo_->Clear();
    for (const std::string& name : canChannelChoices(pcanDropDown_, channelAvailable))
        portCombo_->Append(toWxString(name));
    if (!chosen.empty()) comboBoxSelectText(portCombo_, chosen, true);
}

void DialogCommunicationCAN::setValues(const CANParameters& can, const std::string& channel) {
    const CanFieldTexts texts = canFieldTexts(can, channel);
    comboBoxSelectText(portCombo_, texts.channel, true);
    // ChangeValue() sets the text without sending a text event, so filling the fields from the
    // record does not look like typing.
    bitRate_->ChangeValue(toWxString(texts.bitRateKbps));
    txId_->ChangeValue(toWxString(texts.txId));
    rxId_->ChangeValue(toWxString(texts.rxId));
    txExtended_->SetValue(texts.txExtended);
    rxExtended_->SetValue(texts.rxExtended);
}

bool DialogCommunicationCAN::getValues(CANParameters& can, std::string& channel) const {
    CanFieldTexts texts;
    texts.channel = toStdString(portCombo_->GetValue());
    texts.bitRateKbps = toStdString(bitRate_->GetValue());
    texts.txId = toStdString(txId_->GetValue());
    texts.rxId = toStdString(rxId_->GetValue());
    texts.txExtended = txExtended_->GetValue();
    texts.rxExtended = rxExtended_->GetValue();
    return readCanFieldTexts(texts, can, channel);
}
