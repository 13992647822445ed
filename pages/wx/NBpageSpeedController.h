#pragma once
// The Speed page: the drive's speed and current controller drawn as a schematic, with the
// controller's actual values, its parameters (analog inputs, speed ramp, limit and PI,
// current ramp, PI, Id and PWM), seven status texts and eleven pictures (the two enable
// chains, the limit and reduced-current LEDs, the "Analog", "Digital" and "Torque"
// switches of register 0x36), over the items of the description's "GUI=Speed" block.
//
// The read-only cycle reads the read-only fields and the three status registers once each
// on the worker; the status texts and pictures are decided from those readings together and
// shown in the cycle's user-interface phase, so a chain picture never lags behind its texts.
// The read-write fields follow the drive only through the full refresh and through
// register-written notices.

#include "pages/SpeedPageStates.h"
#include "pages/SpeedPageFields.h"
#include "pages/wx/SchematicPage.h"

#include <array>

class NBpageSpeedController : public SchematicPage {
public:
    NBpageSpeedController(wxWindow* parent, const BuiltInPageContext& context);
    ~NBpageSpeedController() override;
    std::vector<std::string> pictureNames() override { return pictureNamesWith(kSpeedPictures); }

    // In the order "Ena", "GO", "Ena", "Lim -", "Lim +", "NcR0", "Brk".
    const std::array<ReadOnlyBinaryText*, 7>& binaryTexts() const { return binaries_; }
    // In the order "Schalter1", "LED1", "Schalter2", "LED2", "Analog", "Digital", "Torque",
    // "Limit", "Limit+", "Limit-", "Ireduced".
    const std::array<InfoImageWidget*, 11>& pictures() const { return pictures_; }

protected:
    // The status texts and pictures of 0x40, 0xD8 and 0x36 read in one cycle.
    void showCycleReadings(const std::vector<uint32_t>& raws) override;

private:
    void createSchematic() override;
    std::array<ReadOnlyBinaryText*, 7> binaries_{};
    std::array<InfoImageWidget*, 11> pictures_{};
};
