#pragma once
// A pair of buttons that switch one bit of a register ("editBinary"): the left button writes
// the polarity (the element's "invert"), the right one its inverse; the button that stands
// for the drive's state wears the "editBinaryOn" look, the other "editBinaryOff". The bit
// logic is BitSwitch's; the anchor window is invisible, the buttons are what shows.

#include "widgets/BitSwitch.h"
#include "widgets/ElementChanger.h"
#include "widgets/FieldEditor.h"
#include "widgets/RegisterBinding.h"
#include "widgets/RegisterTexts.h"
#include "widgets/WidgetMixins.h"
#include "widgets/wx/RegisterFields.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include <optional>
#include <string>
#include <vector>

class MorvexSettingsGUIElement;
class WidgetLists;
class ZolmarPort;

// A static text that is created but never shown: the anchor of a control whose visible
// parts are windows of their own.
class InvisibleWindow : public wxStaticText {
public:
    InvisibleWindow() = default;
    void createHidden(wxWindow* parent, const wxPoint& position, const wxSize& size);
};

class ReadWriteBinary : public ElementChanger, public InvisibleWindow, public WidgetKiller,
                        public MoveRelativeToParent, public WidgetCommonStuff, public WidgetCommonRegid,
                        public SideLabelled {
public:
    // `offCaption`/`onCaption`: the captions when the element gives no "textOff"/"textOn".
    ReadWriteBinary(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element,
                    const std::string& offCaption = "off", const std::string& onCaption = "on",
                    WidgetLists* lists = nullptr);

    // Reads the bit and lights its button; false when the read failed. User-interface thread.
    bool refreshFromRegister() override;
    // The value a notice carries for its register (none: the next cycle shows it).
    void followNotice(const RegisterWrittenNotice& notice);
    // Refresh worker (or any thread): reads the bit and queues it; the buttons follow on the
    // user-interface thread. False when the read failed.
    bool refreshFromRegisterAsync();
    // The bit's regid follows its shared variable when indexed by one; true when changed.
    bool refreshRegidIndex();
    // Shows the state: the buttons take the looks and repaint when the state changed (the
    // first one from the drive included), never for the same state again.
    void setState(bool state);
    // The bit as last shown; false while not live.
    bool state() const { return state_.value_or(false); }
    // Whether the drive filled the control: until then neither button is lit.
    bool live() const { return state_.has_value(); }
    // How many times the buttons took their looks and repainted.
    int32_t repaints() const { return repaints_; }
    bool leftLit() const { return state_ && switch_.leftButtonLit(*state_); }
    // A click on one of the two buttons: true when the event was this control's. The bit is
    // written alone on the drive worker, in click order; the buttons light the new state and
    // the page hears of the write once the drive took it.
    bool handleClick(wxCommandEvent& event);

    wxButton* leftButton() const { return left_; }
    wxButton* rightButton() const { return right_; }
    const FieldLabels& labels() const override { return labels_; }
    MorvexSettingsGUIElement& element() { return element_; }

    bool show(bool show, bool raise) override;
    bool enable(bool enable) override;
    void refresh(bool eraseBackground) override;
    void moveRelative(int32_t dx, int32_t dy) override;

protected:
    void kill() override;

private:
    // The looks of a lit button or of an unlit one, and a repaint.
    void dress(bool leftOn, bool rightOn);

    ZolmarPort& port_;
    MorvexSettingsGUIElement& element_;
    BitSwitch switch_;
    RegisterTexts texts_;
    std::optional<bool> state_;  // none: not live
    int32_t repaints_ = 0;
    wxButton* left_ = nullptr;
    wxButton* right_ = nullptr;
    FieldLabels labels_;
    WindowHandOff handOff_{this};
    RegisterBinding binding_{handOff_, [this] { return regidList(switch_.regid()); }};
};

// Offers a button event to each bit control of the list in order; true when one took it.
bool dispatchClickToReadWriteBinaries(const std::vector<ReadWriteBinary*>& list, wxCommandEvent& event);
// Same-register follow-up: every bit control of a written register except the writer.
int32_t refreshReadWriteBinariesOfRegister(const WidgetLists& lists, const RegisterWrittenNotice& notice);
