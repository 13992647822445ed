#pragma once
// Drawn buttons, info images and the page's push buttons and check boxes.
//
// CustomButton is a framed button drawn by its own window (GTK labels get no mouse events);
// its element's "condition" is the click language (ClickLanguage) or an expression that sets
// its selection. InfoImageWidget is a picture chosen by a register, an expression or its
// owner, clickable by the same language. ButtonWidget is the one class behind push buttons
// and check boxes of pages: a toolkit button that may hand its looks to a part (check box,
// bitmap button, drawn button or info image) and keeps the logic (ButtonLogic): the value of
// one register bit, the click kinds of "clickable", the "popup" confirmation, the shared
// variable of "expression" and the register-written notice after a write that succeeded.
//
// Threads: all of it runs on the user-interface thread, except InfoImageWidget's
// refreshFromRegister, which reads on the refresh worker and posts the value to the window,
// and ButtonWidget's writes, which run on the drive worker's short lane (a click never waits
// behind the drive) and come back through the button's hand-off.

#include "widgets/ActionLanguage.h"
#include "widgets/ButtonLogic.h"
#include "widgets/ClickLanguage.h"
#include "widgets/ElementChanger.h"
#include "widgets/PendingReading.h"
#include "widgets/RegisterBinding.h"
#include "widgets/WidgetMixins.h"
#include "widgets/wx/ClickableBitmap.h"
#include "widgets/wx/RegisterFields.h"

#include "settings/BitField.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/pen.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MorvexSettingsGUIElement;
class WidgetLists;
class ZolmarPort;
struct RegisterWrittenNotice;

// What one click does to a selectable control under the click language: the selection during
// the click, the linked control following it, the click itself, then the selection kept.
void runClickKind(ClickKind kind, SelectOnClick& control, SelectOnClick* linked, const std::function<void()>& click);

class CustomButton : public wxWindow, public ExpressionItemListIndex, public SelectOnClick {
public:
    CustomButton(wxWindow* parent, const std::string& label, const wxPoint& position, const wxSize& size,
                 const MorvexSettingsGUIElement* element);

    bool Enable(bool enable = true) override;
    // Repaints only when the state is new or changed.
    void setState(bool selected);
    bool isSelected() const override { return selected_; }
    void setSelected(bool selected, bool refreshNow) override;
    // The element's expression (not a click word) decides the selection.
    void setValueFromVariable(bool xAllowed, int32_t x);
    virtual bool isClickable() const { return false; }
    virtual void onClick() {}

    ClickKind clickKind() const { return clickKind_; }
    void setLinked(SelectOnClick* linked) { linked_ = linked; }
    bool momentary() const { return momentary_; }
    int32_t repaints() const { return repaints_; }

private:
    void onPaint(wxPaintEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onEnter(wxMouseEvent& event);
    void onLeave(wxMouseEvent& event);
    void onSetState(wxCommandEvent& event);

    std::string label_;
    ClickKind clickKind_ = ClickKind::kNone;
    bool momentary_ = false;
    SelectOnClick* linked_ = nullptr;
    bool enabled_ = true, hover_ = false, stateKnown_ = false, selected_ = false;
    int32_t frameWidth_ = 0;
    std::optional<wxPen> disabledPen_, normalPen_, hoverPen_, selectedPen_;
    int32_t repaints_ = 0;
};

class ButtonWidget;

// The drawn face of a ButtonWidget ("image=background"): a click is the owner's click.
class CustomButtonWidget : public CustomButton, public SetScaleItem {
public:
    CustomButtonWidget(ButtonWidget& owner, wxWindow* parent, const std::string& label, const wxPoint& position,
                       const wxSize& size, const MorvexSettingsGUIElement* element);
    bool isClickable() const override { return true; }
    void onClick() override;
    void setScale(const float factors[2]) override;
    ButtonWidget& owner() const { return owner_; }

private:
    ButtonWidget& owner_;
};

// "infoImage": one picture per value ("image" a ";" list of two or more) or two ("image" for
// a value not 0, "imageOff" for 0), chosen by the register's bits, the "condition"
// expression or, for an external image, its owner.
class InfoImageWidget : public ClickableBitmapWidget, public SelectOnClick, public WidgetKiller,
                        public ExpressionItemListIndex, public WidgetCommonRegid {
public:
    InfoImageWidget(wxWindow* parent, ZolmarPort* port, const MorvexSettingsGUIElement& element, const Regid& regid,
                    const wxPoint& position, const wxSize& size, bool external, bool fixed,
                    const MorvexSettingsGUIElement* look);
    ~InfoImageWidget() override;

    // The shown value (an index of the picture list, or on/off); an unchanged value does
    // nothing. User-interface thread.
    bool setValue(int32_t value);
    int32_t value() const { return value_; }
    // Refresh worker (or any thread): reads and posts the value; false when the read failed.
    bool refreshFromRegister() override;
    // The value a notice carries for its register (none: the next cycle shows it).
    void followNotice(const RegisterWrittenNotice& notice);
    bool chooseImage();
    bool isSelected() const override { return value_ != 0 && value_ != -1; }
    void setSelected(bool selected, bool refreshNow) override;
    bool isClickable() const override;
    void onClick() override;

    void setClickKind(ClickKind kind) { clickKind_ = kind; }
    void setLinked(SelectOnClick* linked) { linked_ = linked; }
    bool hasAction() const { return action_.has_value(); }
    bool isExternal() const { return external_; }
    // The element the image stands for on its page (none for a button's picture part).
    MorvexSettingsGUIElement* element() const { return element_; }
    void setElement(MorvexSettingsGUIElement* element) { element_ = element; }

    // Images that stand in one place take each other's place: one whose value has no picture
    // hides, and the others of its chain draw again. Links this image in after `previous`.
    void chainAfter(InfoImageWidget& previous);
    InfoImageWidget* previousInChain() const { return previous_; }
    InfoImageWidget* nextInChain() const { return next_; }
    // Every info image that exists (user-interface thread).
    static const std::vector<InfoImageWidget*>& all();

protected:
    void kill() override { Show(false); }

private:
    ZolmarPort* port_;
    std::optional<BitField> bits_;
    ClickKind clickKind_ = ClickKind::kNone;
    SelectOnClick* linked_ = nullptr;
    std::map<int32_t, const wxBitmap*> images_;  // two or more pictures by value
    const wxBitmap* image_ = nullptr;            // two-state: not 0
    const wxBitmap* imageOff_ = nullptr;         // two-state: 0
    bool external_;
    bool inverted_;  // "invert=": a value of 0 shows "image", any other "imageOff"
    int32_t value_ = 0;
    std::optional<ActionItem> action_;
    MorvexSettingsGUIElement* element_ = nullptr;
    InfoImageWidget* previous_ = nullptr;
    InfoImageWidget* next_ = nullptr;
    WindowHandOff handOff_{this};
    RegisterBinding binding_{handOff_, [this] { return regidList(regid_); }};
};

// What became of a click on a check box part (dispatchCheckBoxToButtons).
enum class CheckBoxClick { kNotOurs, kRefused, kTaken };

class ButtonWidget : public ElementChanger, public wxButton, public WidgetKiller, public ExpressionItemListIndex,
                     public SelectOnClick, public SetScaleItem, public SideLabelled {
public:
    // `port` may be none (a button of no register); `lists` (may be none) lists it.
    ButtonWidget(wxWindow* parent, ZolmarPort* port, MorvexSettingsGUIElement& element, bool checkable,
                 WidgetLists* lists = nullptr);
    ~ButtonWidget() override;

    // The value (the check box part's when there is one); written to the drive when asked. A
    // check box that showed no value takes no state from the toolkit's flip of it: its write
    // toggles what the drive holds, and it shows no value until the drive took it.
    bool getValue(bool write);
    // A click on the check box part as the user made it, taken the moment it came: the state
    // clicked, whether it toggles what the drive holds (a box without value), and the value
    // held before it.
    struct CheckBoxClickTaken {
        bool on = false;
        bool toggleDriveState = false;
        int32_t before = ButtonLogic::kUnknown;
    };
    CheckBoxClickTaken takeCheckBoxClick() const;
    // The click on the check box part, decided: its "popup" question (whose loop runs the
    // refresh meanwhile) and then the state taken before the question, written. While the
    // question is open the box keeps the state clicked; refused, it shows the value kept.
    CheckBoxClick decideCheckBoxClick();
    void setValue(int32_t value, bool write);
    int32_t value() const { return logic_.value(); }
    // Reads the register bits (the "condition" turns them into the value); false when the
    // read failed (nothing changes).
    bool refreshFromRegister();
    // The value a notice carries for its register (none: the next cycle shows it); a check
    // box whose click is on its way keeps the clicked state.
    void followNotice(const RegisterWrittenNotice& notice);
    // The periodic refresh in two halves: the worker reads the bits (false when the read
    // failed), the user-interface phase shows them.
    bool readForRefresh();
    void applyRefreshReading();
    // Reads the register bits on the drive worker and shows them here while still current
    // (its register index moved: the next cycle is not waited for).
    void refreshOnDriveWorker();
    // Writes the value held (the inverse of the drive's state when `toggleDriveState`) on the
    // drive worker; the control follows once the drive took it (after a failure: the drive's
    // state, else `shownBefore` when even reading fails).
    void writeToDrive(int32_t shownBefore, bool toggleDriveState = false);
    // The regid follows its shared index variable (reads and writes alike); true when it
    // changed.
    bool refreshRegidIndex();
    // A click of the click kinds (after the popup), then the parts' action and the click
    // event to the parent.
    virtual bool isClickable() const;
    virtual void onClick();
    bool isSelected() const override { return logic_.isOn(); }
    // A linked picture's or check box's new state: asks the popup, writes the bit and tells
    // the parent (check-box-clicked).
    void setSelected(bool selected, bool refreshNow) override;
    void setScale(const float factors[2]) override;
    // Shared variables changed: the parts' expressions and the formatted label follow.
    void onVariableChanged(bool xAllowed, int32_t x);

    // The value held, or that the drive never filled the control: a check box bound to a
    // register shows no value in the toolkit's third state, so that an off never read does not
    // pass for the drive's.
    void showValue();
    // Exactly one control shows: the check box, else the parts, else the button.
    void showWidget(bool show);
    // The button and every part it shows through.
    bool Enable(bool enable = true) override;
    wxWindow* getVisibleControl();
    bool ownsWindow(const wxObject* window, bool ask) const;
    bool isEventFromMe(const wxEvent& event, bool ask) const { return ownsWindow(event.GetEventObject(), ask); }
    void setToolTipText(const std::string& text);

    wxCheckBox* checkBoxPart() const { return checkBox_; }
    wxStaticText* descriptionLabel() const { return labels_.description; }
    // A check box's description beside its visible control.
    const FieldLabels& labels() const override { return labels_; }
    CustomButtonWidget* customButtonPart() const { return custom_; }
    InfoImageWidget* infoImagePart() const { return infoImage_; }
    wxBitmapButton* bitmapButtonPart() const { return bitmapButton_; }
    const Regid& regid() const { return regid_; }
    MorvexSettingsGUIElement& element() const { return element_; }

protected:
    void kill() override { showWidget(false); }
    // What follows a write on the user-interface thread: the outcome, and after a failed
    // write the register's bits read then (none when not read).
    using AfterWrite = std::function<void(const ButtonLogic::Outcome&, std::optional<int32_t> held)>;
    // Writes `value` (the inverse of the drive's state when `toggleDriveState`) on the drive
    // worker's short lane (in click order, behind whatever is queued) and runs `after` on the
    // user-interface thread once it is done, unless the button has gone meanwhile; offline or
    // without register, `after` runs at once.
    void writeOnWorker(int32_t value, AfterWrite after, bool toggleDriveState = false);
    void afterWrite(const ButtonLogic::Outcome& outcome);
    void showRegisterBits(int32_t bits);
    bool live() const { return driveValue_ != ButtonLogic::kUnknown; }

    ZolmarPort* port_;
    MorvexSettingsGUIElement& element_;
    Regid regid_;
    std::optional<BitField> bits_;
    ButtonLogic logic_;
    bool checkable_;
    int32_t conditionIndex_ = -1;
    std::string shownLabel_;
    int32_t driveValue_ = ButtonLogic::kUnknown;  // what the drive last held, as far as known; none: not live
    PendingReading pending_;

private:
    void onToolkitClick(wxCommandEvent& event);
    void onCheckBox(wxCommandEvent& event);
    void createDescriptionLabel(wxWindow* parent, MorvexSettingsGUIElement& element);

    // Takes a click taken earlier as the value and writes it when asked.
    bool applyCheckBoxClick(const CheckBoxClickTaken& clicked, bool write);

    wxCheckBox* checkBox_ = nullptr;
    bool clickBeingDecided_ = false;  // the check box part's question is open: the box shows the click
    CustomButtonWidget* custom_ = nullptr;
    InfoImageWidget* infoImage_ = nullptr;
    wxBitmapButton* bitmapButton_ = nullptr;
    FieldLabels labels_;
    WindowHandOff handOff_{this};
    RegisterBinding binding_{handOff_, [this] { return regidList(regid_); }};
};

// The description label of a check box: "descText", else the label after a leading "<DESC>",
// else none.
inline constexpr std::string_view kDescriptionMark = "<DESC>";
std::string checkBoxDescription(const MorvexSettingsGUIElement& element);

// A button of a described page whose element has an action (URL, command, script, action
// text): a click runs the action instead of the click kinds.
class ButtonActionWidget : public ButtonWidget {
public:
    ButtonActionWidget(wxWindow* parent, ZolmarPort* port, MorvexSettingsGUIElement& element, bool checkable,
                       WidgetLists* lists = nullptr);
    bool isClickable() const override { return action_.hasAction(); }
    void onClick() override;

private:
    ActionItem action_;
};

// The control of a "button" or "checkBox" element (a ButtonActionWidget when the element
// has an action); `port` may be none.
ButtonWidget* createButton(wxWindow* parent, ZolmarPort* port, MorvexSettingsGUIElement& element,
                           WidgetLists* lists = nullptr);
// The control of an "infoImage" element; it joins the chain of the images already standing at
// the same position on the same parent.
InfoImageWidget* createInfoImage(wxWindow* parent, ZolmarPort* port, MorvexSettingsGUIElement& element,
                                 WidgetLists* lists = nullptr);

// The page's handling of a check box part's click: the owning button (asking its popup)
// takes the check box's state and writes it; refused, the box shows the value kept.
CheckBoxClick dispatchCheckBoxToButtons(const std::vector<ButtonWidget*>& buttons, wxCommandEvent& event);
// Same-register follow-up: every other button and info image of a written register reads it.
int32_t refreshButtonsOfRegister(const WidgetLists& lists, const RegisterWrittenNotice& notice);
