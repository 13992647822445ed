#pragma once
// The Bus page: the drive's CAN receive and transmit ids, its bit-timing register BTR and
// the nominal bit rate NBT computed from the BTR text. Everything else is the shared page
// behaviour of BuiltInPage.

#include "pages/wx/BuiltInPage.h"

class ReadOnlyText;
class ReadWriteText;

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
    // The BTR field shows the register in the base the connected firmware asks for; set here,
    // on the user-interface thread, before the field reads.
    bool refreshOwnFields() override;
    void ownFieldsRefreshed() override { showNbt(); }
    void fieldWritten(wxWindow* field) override;

private:
    void createControls() override;
    ReadWriteText* rxId_ = nullptr;
    ReadWriteText* txId_ = nullptr;
    ReadWriteText* btr_ = nullptr;
    ReadOnlyText* nbt_ = nullptr;
};
