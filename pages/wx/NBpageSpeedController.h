#pragma once
// The Speed page: the drive's speed and current controller drawn as a schematic, with the
// controller's actual values, its parameters (analog inputs, speed ramp, limit and PI,
// current ramp, PI, Id and PWM), seven status texts and eleven pictures (the two enable
// chains, the limit and reduced-current LEDs, the "Analog", "Digital" and "Torque"
// switches of register 0x36).
//
// The read-only cycle reads the read-only fields and the three status registers once each
// on the worker; the status texts and pictures are decided from those readings together and
// shown in the cycle's user-interface phase, so a chain picture never lags behind its texts.
// The read-write fields follow the drive only through the full refresh and through
// register-written notices.

#include "pages/SpeedPageStates.h"
#include "pages/wx/SchematicPage.h"

#include <array>
#include <mutex>
#include <optional>

class NBpageSpeedController : public SchematicPage {
public:
    NBpageSpeedController(wxWindow* parent, const BuiltInPageContext& context);
    ~NBpageSpeedController() override;

    // Worker of the read-only cycle: nothing for a page not shown; false without an open port
    // or at the first failed read.
    bool updateReadOnly() override;
    // User-interface phase: the status texts and pictures of the readings (online only; offline
    // they keep their last state).
    void finishReadOnly(bool online) override;
    bool updateAll(int32_t commErrorCount) override;
    void finishUpdateAll() override;
    void onRegisterWritten(const RegisterWrittenNotice& notice) override;

    // In the order "Ena", "GO", "Ena", "Lim -", "Lim +", "NcR0", "Brk".
    const std::array<ReadOnlyBinaryText*, 7>& binaryTexts() const { return binaries_; }
    // In the order "Schalter1", "LED1", "Schalter2", "LED2", "Analog", "Digital", "Torque",
    // "Limit", "Limit+", "Limit-", "Ireduced".
    const std::array<InfoImageWidget*, 11>& pictures() const { return pictures_; }

protected:
    void commitField(ReadWriteText& field, bool onlyIfChanged) override;

private:
    struct Readings {
        uint32_t status40 = 0, inputsD8 = 0, mode36 = 0;
    };
    bool readCycle(bool onlyShown);
    void showReadings();

    std::array<ReadOnlyBinaryText*, 7> binaries_{};
    std::array<InfoImageWidget*, 11> pictures_{};
    // Handed from the worker to the user-interface phase.
    std::mutex readingsMutex_;
    std::optional<Readings> readings_;
};
