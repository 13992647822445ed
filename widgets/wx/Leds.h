#pragma once
// LEDs that show the bits of a register ("bitList"): a group box with one LED picture and
// label per bit. The bit logic is LedLogic's (LedGroup); here the pictures are shown and
// clicks forwarded.
//
// Threads: readValue runs on the refresh worker (through the port, which takes the
// drive-access lock) and hands the reading to the user-interface thread through the group's
// register binding; only that thread touches a window. A LED whose state did not change is
// not repainted.

#include "widgets/LedLogic.h"
#include "widgets/RegisterBinding.h"
#include "widgets/WidgetMixins.h"
#include "widgets/wx/ClickableBitmap.h"
#include "widgets/wx/UiThread.h"

#include <wx/statbox.h>
#include <wx/stattext.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class AnAusAnzeigeList;
class MorvexSettingsGUIElement;
class WidgetLists;
class ZolmarPort;
struct RegisterWrittenNotice;

// One LED with its label beside it.
class AnAusAnzeige : public ClickableBitmapWidget {
public:
    AnAusAnzeige(AnAusAnzeigeList& list, size_t index, wxWindow* parent, const std::string& label, const wxBitmap* on,
                 const wxBitmap* off, const wxPoint& position, const wxSize& size);

    bool isClickable() const override;
    void onClick() override;
    // User-interface thread: shows the on or off picture (repaints only on a change).
    void showState(bool on);
    bool shownOn() const { return shownOn_; }
    wxStaticText* label() const { return label_; }
    void setLabel(wxStaticText* label) { label_ = label; }
    // What comes back to the LED from a worker (dropped once the LED has gone).
    const UiHandOff& handOff() const { return handOff_; }

private:
    AnAusAnzeigeList& list_;
    size_t index_;
    const wxBitmap* on_;
    const wxBitmap* off_;
    bool shownOn_ = false;
    wxStaticText* label_ = nullptr;
    WindowHandOff handOff_{this};
};

class AnAusAnzeigeList : public RefreshOnResize, public MoveRelativeToParent, public WidgetCommonStuff,
                         public WidgetCommonRegid {
public:
    AnAusAnzeigeList(wxWindow* parent, ZolmarPort& port, const std::string& label, const wxBitmap* on,
                     const wxBitmap* off, const wxPoint& position);
    ~AnAusAnzeigeList() override;

    // The LEDs of bits first..last; `labelFormat` empty: the register's text. With `owner`
    // the LEDs continue the owner's column and this group's box stays hidden.
    void createLeds(const Regid& regid, int32_t firstBit, int32_t lastBit, const std::string& labelFormat,
                    int32_t clickKind, AnAusAnzeigeList* owner, const MorvexSettingsGUIElement* element);

    // Any thread: reads the register, and the LEDs whose bit changed show it on the
    // user-interface thread (at once when called there); false when the read failed (nothing
    // changes).
    bool readValue();
    // User-interface thread: no value of the drive (offline): no LED lit, and the next
    // reading shows every LED again.
    void showNoValue();
    // The value a notice carries for its register (none: the next cycle shows it).
    void followNotice(const RegisterWrittenNotice& notice);
    uint32_t value();
    // The group's regid follows its shared variable when indexed by one; true when changed.
    // User-interface phase only.
    bool refreshRegidIndex();

    size_t size() const { return leds_.size(); }
    AnAusAnzeige* led(size_t index) const { return leds_[index]; }
    wxStaticBox* groupBox() const { return box_; }
    LedClick clickKind() const { return click_; }
    // A click on the LED of `index` (the LED calls it).
    void clickLed(size_t index);

    // The group box takes a size the element gives (0: that dimension as it is); a negative
    // width holds the LED size flags, not a size, and changes nothing.
    void setSize(const wxSize& size);

    bool show(bool show, bool raise) override;
    bool enable(bool enable) override;
    void refresh(bool eraseBackground) override;
    void moveRelative(int32_t dx, int32_t dy) override;
    void rescale(const float factors[2]) override;

private:
    wxPoint nextLedPosition() const;
    void fitBox();
    // User-interface thread: the LEDs whose bit changed show the register's `raw` value.
    void showValue(uint32_t raw);

    wxWindow* parent_;
    ZolmarPort& port_;
    std::string label_;
    const wxBitmap* on_;
    const wxBitmap* off_;
    wxPoint position_;
    wxStaticBox* box_ = nullptr;
    bool boxHidden_ = false;
    LedClick click_ = LedClick::kNone;
    // The worker's reads and the user-interface thread's clicks both change the LED states.
    std::mutex mutex_;
    std::optional<LedGroup> group_;
    std::vector<AnAusAnzeige*> leds_;
    std::vector<AnAusAnzeige*> joined_;  // LEDs of later groups that continue this column
    AnAusAnzeigeList* owner_ = nullptr;
    int32_t ledBorder_ = 1;
    UiHandOff handOff_;  // closed when the group goes with its parent
    RegisterBinding binding_{handOff_, [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        return regidList(group_ ? group_->regid() : Regid());
    }};
};

// The LED pictures of a bit list that names none.
inline constexpr const char* kLedOnPicture = "led_green";
inline constexpr const char* kLedOffPicture = "led_grey";

// A "bitList" element: the group of LEDs for its register's bits "bit" .. "bit"+"bits"-1
// with the pictures "image" (on, default kLedOnPicture) and "imageOff" (kLedOffPicture). With
// `joinPrevious` the LEDs continue the last group of `lists`. `lists` (may be none) lists it.
AnAusAnzeigeList* createLedList(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element,
                                WidgetLists* lists, bool joinPrevious = false);

// Same-register follow-up: every LED group of the written register reads it again (the
// writer, a LED of the group, already shows its click). Returns how many.
int32_t refreshLedListsOfRegister(const WidgetLists& lists, const RegisterWrittenNotice& notice);
