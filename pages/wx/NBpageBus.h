#pragma once
// The Bus page: the drive's CAN receive and transmit ids, its bit-timing register BTR and
// the nominal bit rate NBT computed from the BTR text. Everything else is the shared page
// behaviour of BuiltInPage.

#include "pages/wx/BuiltInPage.h"
#include "widgets/wx/RegisterFields.h"

#include <mutex>
#include <optional>


class NBpageBus : public BuiltInPage {
public:
    NBpageBus(wxWindow* parent, const BuiltInPageContext& context);

    // The settings' items of the page's "GUI=" block.
    static PageDescription& pageItems(MorvexSettings& settings) { return settings.page(kPageBus); }

    ReadWriteText* rxId() const { return rxId_; }
    ReadWriteText* txId() const { return txId_; }
    ReadWriteText* btr() const { return btr_; }
    ReadOnlyText* nbt() const { return nbt_; }

    // NBT from the BTR field's text, read in the base the field shows; a text that is no
    // number of that base leaves NBT as it was.
    void showNbt();

protected:
    // The BTR field shows the register in the base the connected firmware asks for; set on
    // the user-interface thread before the field shows its reading.
    bool refreshOwnFields() override;
    // The full refresh on the drive worker: BTR's reading waits for ownFieldsRefreshed, which
    // sets the base, shows it and then NBT.
    bool readOwnFields() override;
    void ownFieldsRefreshed() override;
    void fieldWritten(wxWindow* field) override;

private:
    void createControls() override;
    std::mutex btrMutex_;
    std::optional<EditableRegisterField::Reading> btrReading_;  // the full refresh's, not yet shown
    ReadWriteText* rxId_ = nullptr;
    ReadWriteText* txId_ = nullptr;
    ReadWriteText* btr_ = nullptr;
    ReadOnlyText* nbt_ = nullptr;
};
