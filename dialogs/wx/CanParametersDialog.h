#pragma once
// The CAN parameters window: channel, bit rate and the two identifiers of the CAN connection.
// It only holds the texts: the main window reads them when the user connects over CAN, stores
// them in its record and the preferences. Closing hides it; the main window keeps one.

#include "dialogs/CanParameterFields.h"
#include "widgets/wx/DialogWidget.h"

#include <wx/combobox.h>

class DialogCommunicationCAN : public DialogWidget {
public:
    DialogCommunicationCAN(wxWindow* parent, int32_t pcanDropDown);

    bool Show(bool show = true) override;
    // Fills the fields from the record.
    void setValues(const CANParameters& can, const std::string& channel);
    // Reads the fields into the record; texts that don't read keep its values (see
    // readCanFieldTexts). False when anything was kept.
    bool getValues(CANParameters& can, std::string& channel) const;
    // Rebuilds the channel list when "PCANdropDown=" asks for it, keeping the chosen channel.
    void fillPortList();

    wxComboBox* portCombo() const { return portCombo_; }
    wxTextCtrl* bitRateField() const { return bitRate_; }
    wxTextCtrl* txIdField() const { return txId_; }
    wxTextCtrl* rxIdField() const { return rxId_; }
    wxCheckBox* txExtendedCheck() const { return txExtended_; }
    wxCheckBox* rxExtendedCheck() const { return rxExtended_; }

private:
    int32_t pcanDropDown_;
    wxComboBox* portCombo_ = nullptr;
    wxTextCtrl* bitRate_ = nullptr;
    wxTextCtrl* txId_ = nullptr;
    wxTextCtrl* rxId_ = nullptr;
    wxCheckBox* txExtended_ = nullptr;
    wxCheckBox* rxExtended_ = nullptr;
    bool fittedToFont_ = false;
};
