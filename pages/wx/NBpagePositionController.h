#pragma once
// The Position page: the drive's position controller drawn as a schematic. Besides its
// register fields it shows a value computed from five registers ("calc"), two speed fields
// in units scaled by register 0xCE, four fields divided by the value of register 0x7C, and
// an enable switch and LED that light when all five enable indicators are on.
//
// The read-only cycle reads every register it needs once on the worker (the read-only
// fields, the five registers of the computed value, 0x40, 0xD8 and 0x67); the computed
// value, the indicators and the pictures are shown from those readings together in the
// cycle's user-interface phase. The items of the description's "GUI=Position" block lie
// below and on top of the schematic.

#include "pages/ScaledSpeed.h"
#include "pages/PositionPageFields.h"
#include "pages/wx/SchematicPage.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/UiThread.h"

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

class wxStaticText;

class NBpagePositionController : public SchematicPage {
public:
    NBpagePositionController(wxWindow* parent, const BuiltInPageContext& context);
    ~NBpagePositionController() override;
    std::vector<std::string> pictureNames() override { return pictureNamesWith(kPositionImages); }

    // Register 0xCE first (the scaled fields' scale), then the schematic's full refresh.
    bool updateAll(int32_t commErrorCount) override;
    // A write of 0x7C changes the divisor of the fields it scales, then the page base's
    // follow (scaled fields in speed units); one of 0xC8 or 0x59 reads 0xCE again on the
    // drive worker.
    void onRegisterWritten(const RegisterWrittenNotice& notice) override;
    void finishUpdateAll() override;

    // User-interface thread. Reads a scaled speed field's register and shows it in speed
    // units; the empty text when the read failed (the field shows its last text again).
    std::string showScaledValue(ReadWriteText& field);
    // The same for a number read elsewhere (none: the read failed).
    std::string showScaledNumber(ReadWriteText& field, std::optional<int32_t> value);
    // Converts what the user typed into a scaled speed field and writes it.
    void commitScaledField(ReadWriteText& field);

    int32_t speedScale() const;
    wxStaticText* calcLabel() const { return calcLabel_; }
    // "Ena", "PosKp > 0", "GO", "Lim -", "Lim +".
    const std::array<ReadOnlyBinaryText*, 5>& indicators() const { return indicators_; }
    // "Schalter", "LED", "X8", "Toler", "Cal".
    const std::array<InfoImageWidget*, 5>& images() const { return images_; }

protected:
    // The read-write fields from the drive (scaled fields in speed units), then the divisor
    // fields with the divisor of 0x7C.
    bool refreshOwnFields() override;
    // The same on the drive worker: the fields hand their readings over (the scaled ones as
    // numbers, shown in speed units); finishUpdateAll then applies the divisor.
    bool readOwnFields() override;
    // The computed value, indicators and pictures of one cycle's readings.
    void showCycleReadings(const std::vector<uint32_t>& raws) override;
    void commitField(ReadWriteText& field, bool onlyIfChanged) override;
    bool stepOwnField(ReadWriteText& field, int32_t step) override;

private:
    void createSchematic() override;
    bool readSpeedScale();
    bool isScaled(const ReadWriteText& field) const;
    // Writes a converted entry on the drive worker, then shows the read-back and tells the
    // other fields of the register.
    void writeScaled(ReadWriteText& field, const ScaledEntry& entry, const std::string& typed);
    void refuseScaled(ReadWriteText& field, const ScaledEntry& entry, const std::string& typed);
    // A scaled speed field's entry in the drive's scale, once 0xCE has a proven value.
    void composeScaled(ReadWriteText& field, const std::string& typed);
    // A scaled speed field's text for its register's number.
    std::string scaledText(int32_t number) const;

    wxStaticText* calcLabel_ = nullptr;
    std::array<ReadOnlyBinaryText*, 5> indicators_{};
    std::array<InfoImageWidget*, 5> images_{};
    std::array<ReadWriteText*, 2> scaledFields_{};
    ReadWriteText* divisorSource_ = nullptr;
    std::array<ReadOnlyText*, 3> readOnlyDivisorFields_{};
    ReadWriteText* readWriteDivisorField_ = nullptr;
    // The scaled fields whose write is on its way, with the text of the value written: the
    // focus loss after an Enter writes it no second time, and a step steps on from it.
    std::map<const ReadWriteText*, std::string> scaledWriting_;
    // What the full refresh on the drive worker read for finishUpdateAll: 0x7C and the
    // read-write divisor field's reading, shown once its divisor is set.
    struct DivisorReading {
        ViewReading divisor;  // 0x7C
        std::optional<EditableRegisterField::Reading> divided;
    };
    std::mutex divisorMutex_;
    std::optional<DivisorReading> divisorReading_;
    WindowHandOff handOff_{this};  // a write's read-back for a page that has gone is dropped
};
