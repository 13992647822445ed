/*
 * Builds the clickable controls of a page from described elements: drawn buttons, pictures that
 * follow a value, and push buttons or check boxes that may be represented by another control. A
 * ButtonWidget keeps its state in logic_ and hands it to whichever part stands in for it through
 * showValue. Clicks arrive from the part, the toolkit or the page's check box dispatch; those that
 * change a register go through writeOnWorker, which writes on the drive worker and reports back to
 * afterWrite. Register readings come in by refresh or by a written notice, pass through an
 * optional condition and are then shown. Readings that arrive during a button's own write are
 * dropped.
 */
#include "widgets/wx/Buttons.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "core/WidgetHelperText.h"
#include "core/TranslateString.h"
#include "drive/RegidTextList.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/BitSelection.h"
#include "widgets/DriveWorker.h"
#include "widgets/FieldEditor.h"
#include "widgets/ShellServices.h"
#include "widgets/ValueText.h"
#include "widgets/WidgetLists.h"
#include "widgets/WidgetRegisterIO.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/ControlPlacement.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/Panels.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include <wx/dcbuffer.h>

#include <memory>

namespace {

const MorvexSettingsGUIElement& look(LookKind kind) { return getMorvexSettings().looks[size_t(kind)]; }

// The cursor last set by any drawn button, so that it is set only when it changes.
wxStockCursor lastCustomCursor = wxCURSOR_NONE;

// The comparison is with the one cursor shared by all drawn buttons, not with the window's own.
// wxCURSOR_NONE serves as the mark for "no special cursor" and becomes wxNullCursor, which gives
// the window its default cursor back instead of hiding the pointer.
void setCustomCursor(wxWindow* window, wxStockCursor cursor) {
    if (cursor == lastCustomCursor) return;
    lastCustomCursor = cursor;
    window->SetCursor(cursor == wxCURSOR_NONE ? wxNullCursor : wxCursor(cursor));
}

// The element's own colour wins over the look's. With neither set there is no pen, and onPaint
// picks a stock pen that suits the state.
std::optional<wxPen> penOf(const Colour& own, const Colour& fallback) {
    const Colour& colour = own.isSet() ? own : fallback;
    if (!colour.isSet()) return std::nullopt;
    return wxPen(toWxColour(colour), 1, wxPENSTYLE_SOLID);
}

// Returns -1 when there is nothing to evaluate: no text, or a click word, which clickKindOf reads
// instead. Users of the index must test for a negative value before they evaluate it.
int32_t compileCondition(const std::string& text, const MorvexSettingsGUIElement& element, const char* what) {
    if (text.empty() || isClickWord(text)) return -1;
    return getGlobalExpressionItemList().addStatementWithSource(text, element.sourceLocation() + ", " + what);
}

bool hasActionText(const MorvexSettingsGUIElement& element) {
    return !element.url.empty() || !element.command.empty() || !element.script.empty() || !element.action.empty();
}

// A nonzero "clickable" makes an element checkable even when its kind is button, and
// runsExpression then no longer treats its expression as something to run on a click.
bool isCheckable(const MorvexSettingsGUIElement& element) {
    return element.kind == kKindCheckBox || element.clickable != 0;
}

// A push button's "expression=" runs on a click (and, with a register, is the value written
// to it); a check box's expression is the shared variable that follows its state instead.
bool runsExpression(const MorvexSettingsGUIElement& element) {
    return element.kind == kKindButton && !isCheckable(element) && !element.expression.empty();
}

ActionItem actionOf(const MorvexSettingsGUIElement& element, const void* pageLink) {
    ActionItem action;
    if (runsExpression(element)) {
        initActionItem(action, element, pageLink, true);
    } else {
        takeActionTexts(action, element, pageLink);
    }
    // The popup is copied only next to a real action. An element with nothing but a popup leaves
    // hasAction() false, and its question is asked through the button's logic instead.
    if (action.hasAction()) action.popup = element.popup;
    return action;
}

void runAction(ActionItem& action, ZolmarPort* port) {
    ShellServices* shell = getShellServices();
    if (shell == nullptr) return;
    // The program's launcher: addresses open by "browserMode=", as from every other control.
    std::optional<PortRegisterWriter> writer;
    // The writer exists only with a port and only until this function returns. Without a port the
    // click gets a null writer.
    if (port != nullptr) writer.emplace(*port);
    action.click(*shell, actionLauncher(), writer ? &*writer : nullptr);
}

}  // namespace

// The order is select, click, restore. The control takes its state for the click first, a
// momentary kind repaints at once so that the state is visible while the click runs, and
// afterwards the control goes to its final state. Without a selection only the click runs. The
// linked control is given control.isSelected() and not the wanted state, so it copies what the
// control really took.
void runClickKind(ClickKind kind, SelectOnClick& control, SelectOnClick* linked, const std::function<void()>& click) {
    const std::optional<ClickSelection> selection = clickSelection(kind, control.isSelected());
    const bool momentary = isMomentary(kind);
    if (selection) {
        control.setSelected(selection->during, momentary);
        if (linked != nullptr) linked->setSelected(control.isSelected(), true);
    }
    click();
    // The control and the linked one are used again after a momentary click, so the click must not
    // destroy either of them.
    if (selection && momentary) {
        control.setSelected(selection->after, false);
        if (linked != nullptr) linked->setSelected(control.isSelected(), false);
    }
}

// ---- CustomButton ----

CustomButton::CustomButton(wxWindow* parent, const std::string& label, const wxPoint& position, const wxSize& size,
                           const MorvexSettingsGUIElement* element)
    : label_(label) {
    Create(parent, wxID_ANY, position, size, wxBORDER_NONE, toWxString(label));
    // wxAutoBufferedPaintDC needs this style. The system then no longer erases the background, so
    // onPaint has to clear the whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    static const MorvexSettingsGUIElement none;
    const MorvexSettingsGUIElement& own = element != nullptr ? *element : none;
    const MorvexSettingsGUIElement& fallback = look(kLookButtonBackground);
    // The frame pens are taken from colour fields with other names: the background colour is the
    // disabled frame, the text colour the normal one, the description colour the hover frame and
    // the units colour the selected one.
    disabledPen_ = penOf(own.colourBack, fallback.colourBack);
    normalPen_ = penOf(own.colourText, fallback.colourText);
    hoverPen_ = penOf(own.descColour, fallback.descColour);
    selectedPen_ = penOf(own.unitsColour, fallback.unitsColour);
    // A border of 0 means "not given" and takes the look's width: own 0 and look 3 give 3. If both
    // are 0, onPaint still draws one frame.
    frameWidth_ = own.border != 0 ? own.border : fallback.border;
    // The one condition text has two uses: as a click word it decides how a click changes the
    // selection, and otherwise it is compiled as the expression that setValueFromVariable
    // evaluates.
    clickKind_ = clickKindOf(own.condition);
    expressionIndex = element != nullptr ? compileCondition(own.condition, own, "click condition") : -1;
    if (element != nullptr) applyLook(*element, this, true);
    if (WidgetLists* lists = getWidgetHelperStatics().currentPageLists) lists->customButtons.push_back(this);
    Bind(wxEVT_PAINT, &CustomButton::onPaint, this);
    Bind(wxEVT_LEFT_UP, &CustomButton::onLeftUp, this);
    Bind(wxEVT_ENTER_WINDOW, &CustomButton::onEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &CustomButton::onLeave, this);
    Bind(EVT_SET_STATE, &CustomButton::onSetState, this);
}

// Only the flag changes; the toolkit window itself is not disabled and keeps getting mouse events,
// so the mouse handlers test enabled_ themselves. Because hover_ is tracked while disabled too, a
// button enabled under the pointer gets the hand cursor at once.
bool CustomButton::Enable(bool enable) {
    if (enable == enabled_) return false;
    enabled_ = enable;
    setCustomCursor(this, enabled_ && hover_ && isClickable() ? wxCURSOR_HAND : wxCURSOR_NONE);
    ++repaints_;
    Refresh();
    return true;
}

// The first call goes through even when it sets the state the button already has, because it also
// makes the state known. Later calls with the same state cost no repaint.
void CustomButton::setState(bool selected) {
    if (stateKnown_ && selected == selected_) return;
    selected_ = selected;
    stateKnown_ = true;
    ++repaints_;
    Refresh(false);
}

// Update() paints at once instead of waiting for the event loop, which does not get its turn while
// runClickKind is still running the click.
void CustomButton::setSelected(bool selected, bool refreshNow) {
    setState(selected);
    if (refreshNow) {
        Refresh();
        Update();
    }
}

// The state stays as it is when there is no expression or when the expression cannot be used with
// this xAllowed.
void CustomButton::setValueFromVariable(bool xAllowed, int32_t x) {
    ExpressionItemList& list = getGlobalExpressionItemList();
    if (expressionIndex < 0 || !list.isItemUsable(expressionIndex, xAllowed)) return;
    setState(list.evaluateBool(expressionIndex, x, false));
}

void CustomButton::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    const wxSize client = GetClientSize();
    // Disabled comes before selected, so a selected button that is disabled shows the disabled
    // frame. A state that was never set counts as not selected.
    wxPen pen = !enabled_                   ? disabledPen_.value_or(*wxGREY_PEN)
                : stateKnown_ && selected_ ? selectedPen_.value_or(*wxWHITE_PEN)
                                            : normalPen_.value_or(*wxMEDIUM_GREY_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(pen);
    // Each pass draws a frame one pixel further in. For a width of 2 and a client area of 100 x 30
    // these are 100 x 30 at (0,0) and 98 x 28 at (1,1); the hover frame below then follows as 96 x
    // 26 at (2,2).
    for (int i = 0; i < std::max(frameWidth_, 1); ++i)
        dc.DrawRectangle(i, i, client.x - 2 * i, client.y - 2 * i);
    if (enabled_ && hover_ && !(stateKnown_ && momentary_)) {
        dc.SetPen(hoverPen_.value_or(*wxLIGHT_GREY_PEN));
        const int inset = std::max(frameWidth_, 1);
        dc.DrawRectangle(inset, inset, client.x - 2 * inset, client.y - 2 * inset);
    }
    if (!label_.empty()) {
        dc.SetFont(GetFont());
        dc.SetTextForeground(GetForegroundColour());
        dc.DrawLabel(toWxString(label_), wxRect(client), wxALIGN_CENTRE);
    }
}

// The selection follows the click kind even when isClickable() is false; only onClick depends on
// that. momentary_ is set just for the length of the click, and onPaint leaves out the hover frame
// while it is set on a button with a known state.
void CustomButton::onLeftUp(wxMouseEvent& event) {
    event.Skip();
    if (!enabled_) return;
    runClickKind(clickKind_, *this, linked_, [this] {
        momentary_ = isMomentary(clickKind_);
        if (isClickable()) onClick();
    });
    momentary_ = false;
}

void CustomButton::onEnter(wxMouseEvent& event) {
    event.Skip();
    hover_ = true;
    if (enabled_ && isClickable()) setCustomCursor(this, wxCURSOR_HAND);
    Refresh(false);
}

void CustomButton::onLeave(wxMouseEvent& event) {
    event.Skip();
    hover_ = false;
    setCustomCursor(this, wxCURSOR_NONE);
    Refresh(false);
}

void CustomButton::onSetState(wxCommandEvent& event) { setState(event.GetInt() != 0); }

// The drawn part of a ButtonWidget. Painting and mouse handling stay in CustomButton, while clicks
// and scaling go to the owner, which must therefore outlive this part.
CustomButtonWidget::CustomButtonWidget(ButtonWidget& owner, wxWindow* parent, const std::string& label,
                                       const wxPoint& position, const wxSize& size,
                                       const MorvexSettingsGUIElement* element)
    : CustomButton(parent, label, position, size, element), owner_(owner) {}

void CustomButtonWidget::onClick() { owner_.onClick(); }

void CustomButtonWidget::setScale(const float factors[2]) { owner_.setScale(factors); }

// ---- InfoImageWidget ----

namespace {
// Holds every living image in order of creation: the constructor appends and the destructor
// removes. createInfoImage relies on that order when it searches backwards for the latest image at
// a place.
std::vector<InfoImageWidget*>& infoImages() {
    static std::vector<InfoImageWidget*> images;
    return images;
}
}  // namespace


InfoImageWidget::InfoImageWidget(wxWindow* parent, ZolmarPort* port, const MorvexSettingsGUIElement& element,
                                 const Regid& regid, const wxPoint& position, const wxSize& size, bool external,
                                 bool fixed, const MorvexSettingsGUIElement* look)
    : ClickableBitmapWidget(parent, "", nullptr, position, size, fixed), WidgetCommonRegid(regid), port_(port),
      external_(external), inverted_(element.invert) {
    if (element.bitField) bits_ = *element.bitField;
    // Two or more names make a picture list indexed by value: "a;b;c" shows a for 0, b for 1 and c
    // for 2. A single name gives two states, image for nonzero and imageOff for zero.
    const std::vector<std::string> names = splitString(element.image, ";");
    // "imageOff" also stands for a value the picture list has no picture for.
    if (!element.imageOff.empty()) imageOff_ = &getImageFromList(element.imageOff);
    if (names.size() >= 2) {
        for (size_t i = 0; i < names.size(); ++i) images_[int32_t(i)] = &getImageFromList(names[i]);
        value_ = -1;  // the first value always draws
    } else {
        if (!element.image.empty()) image_ = &getImageFromList(element.image);
        if (image_ == nullptr && imageOff_ == nullptr) logPrintf("WARN  image and imageOff not specified\n");
        else if (imageOff_ == nullptr && regid.id() == 0 && element.condition.empty() && !external)
            logPrintf("WARN  imageOff not specified, image is (%s)\n", element.image.c_str());
        // State pictures need both pictures and a look. Once they are prepared, chooseImage picks
        // by enabled state and pointer as well as by value.
        if (image_ != nullptr && imageOff_ != nullptr && look != nullptr)
            prepareStatePictures(*imageOff_, *image_, look, nullptr);
    }
    // An external image gets its value from its owner, so it takes neither click word nor
    // expression from the element. ButtonWidget sets the click kind and the link itself after
    // construction.
    if (!external_) {
        clickKind_ = clickKindOf(element.condition);
        expressionIndex = compileCondition(element.condition, element, "infoImage");
    }
    if (hasActionText(element)) {
        action_ = actionOf(element, parent);
        setToolTipText(this, action_->getDescription());
    } else if (!element.tooltip.empty()) {
        setToolTipText(this, element.tooltip);
    }
    infoImages().push_back(this);
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& event) {
        event.Skip();
        if (hasStatePictures() && IsEnabled()) setBitmap(&statePicture(value_ != 0 ? kHoverOn : kHoverOff));
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        event.Skip();
        if (hasStatePictures()) chooseImage();
    });
    // With a picture list value_ is -1 here and nothing is drawn until the first setValue.
    if (value_ != -1) chooseImage();
}

const std::vector<InfoImageWidget*>& InfoImageWidget::all() { return infoImages(); }

// Takes the image out of the list of all images and joins its two neighbours, so that no chained
// image is left pointing at a destroyed one.
InfoImageWidget::~InfoImageWidget() {
    std::erase(infoImages(), this);
    if (previous_ != nullptr) previous_->next_ = next_;
    if (next_ != nullptr) next_->previous_ = previous_;
}

// Inserts this image directly behind `previous`: with A-B in place, C chained after A gives A-C-B.
// An image that already has a neighbour is left where it is, since moving it would break its old
// chain.
void InfoImageWidget::chainAfter(InfoImageWidget& previous) {
    if (&previous == this || previous_ != nullptr || next_ != nullptr) return;
    previous_ = &previous;
    next_ = previous.next_;
    if (next_ != nullptr) next_->previous_ = this;
    previous.next_ = this;
}

// The steps depend on their order: the expression first, then the reduction to 0 or 1 (unless the
// list has more than two pictures), then the inversion, and only then the comparison with the
// value shown. With two pictures and inversion, 4 becomes 1 and then 0. With three pictures,
// inversion turns 2 into 0 and 0 into 1.
bool InfoImageWidget::setValue(int32_t value) {
    if (isKilled()) return true;
    if (!external_ && expressionIndex >= 0) value = getGlobalExpressionItemList().evaluateNumber(expressionIndex, value, false);
    if (images_.size() <= 2) value = value != 0 ? 1 : 0;
    if (inverted_) value = value == 0 ? 1 : 0;
    if (value == value_) return true;
    value_ = value;
    // An image without a picture for the value has just hidden itself. The others of its chain,
    // which were created at the same position, now choose again so that one of them can take the
    // place.
    if (!chooseImage()) {
        InfoImageWidget* first = this;
        while (first->previous_ != nullptr) first = first->previous_;
        for (InfoImageWidget* other = first; other != nullptr; other = other->next_)
            if (other != this && !other->isKilled()) other->chooseImage();
    }
    return true;
}

// Takes the value from the notice instead of reading the register separately. A register read as
// unsigned passes on its raw bits, any other the reading's converted value. External images are
// left out because their owner feeds them.
void InfoImageWidget::followNotice(const RegisterWrittenNotice& notice) {
    if (isKilled() || external_ || regid_.id() == 0 || port_ == nullptr) return;
    const BitField* bits = bits_ ? &*bits_ : nullptr;
    if (std::optional<RegisterReading> reading = notice.readingOf(regid_, *port_, bits))
        setValue(readsUnsigned(*port_, regid_, bits) ? int32_t(reading->raw) : reading->value);
}

bool InfoImageWidget::refreshFromRegister() {
    if (isKilled() || external_) return true;
    // Without a register the image still gets a value: 0 goes into setValue, where the condition,
    // if there is one, replaces it with its own result.
    if (regid_.id() == 0 || port_ == nullptr) {
        handOff_.runHereOrPost([this] { setValue(0); });
        return true;
    }
    return binding_.readAndShow(
        [this]() -> std::optional<int32_t> {
            int32_t value = 0;
            if (!readRegisterBitsNumber(*port_, regid_, bits_ ? &*bits_ : nullptr, value)) return std::nullopt;
            return value;
        },
        [this](int32_t value) { setValue(value); });
}

// Shows the picture for the current value, or hides the image when there is none, and returns
// which it was. In a picture list a value without an entry falls back to imageOff: with three
// pictures, 5 shows imageOff, or nothing if that is not given.
bool InfoImageWidget::chooseImage() {
    const wxBitmap* chosen = nullptr;
    if (images_.size() >= 2) {
        auto it = images_.find(value_);
        chosen = it != images_.end() ? it->second : imageOff_;
    } else if (hasStatePictures()) {
        const bool on = value_ != 0;
        const int state = !IsEnabled() ? (on ? kDisabledOn : kDisabledOff)
                          : pointerInside() ? (on ? kHoverOn : kHoverOff)
                                            : (on ? kNormalOn : kNormalOff);
        chosen = &statePicture(state);
    } else {
        chosen = value_ != 0 ? image_ : imageOff_;
    }
    const bool found = chosen != nullptr && chosen->IsOk();
    if (found) setBitmap(chosen);
    Show(found);
    return found;
}

// Stores the state as given. The condition, the inversion and the chain belong to setValue and are
// passed by here, so a clicked state is shown exactly as chosen.
void InfoImageWidget::setSelected(bool selected, bool refreshNow) {
    value_ = selected ? 1 : 0;
    chooseImage();
    if (refreshNow) {
        Refresh();
        Update();
    }
}

bool InfoImageWidget::isClickable() const { return clickKind_ != ClickKind::kNone || action_ || linked_ != nullptr; }

// The action runs only if the pointer is still over the image, but the parent gets its button
// event in either case, and after the action.
void InfoImageWidget::onClick() {
    runClickKind(clickKind_, *this, linked_, [this] {
        if (action_ && pointerInside()) runAction(*action_, port_);
        wxCommandEvent clicked(wxEVT_BUTTON, GetId());
        clicked.SetEventObject(this);
        GetParent()->GetEventHandler()->ProcessEvent(clicked);
    });
}

// ---- ButtonWidget ----

namespace {

// The kind asked for follows `checkable` and not the element's own kind, so a button with
// "clickable" set asks as a check box. The label is passed as a pointer into the element, which
// has to stay alive as long as the request is used.
ElementChangerRequest buttonRequest(MorvexSettingsGUIElement& element, bool checkable) {
    ElementChangerRequest request = controlRequest(element);
    request.kind = checkable ? kKindCheckBox : kKindButton;
    request.regid = Regid();
    request.label = &element.label;
    // A button a page builds in code takes a described element of its kind and label (one
    // without a label takes none: it would take any).
    if (!element.label.empty()) request.elements = overrideSearch();
    return request;
}

}  // namespace

ButtonWidget::ButtonWidget(wxWindow* parent, ZolmarPort* port, MorvexSettingsGUIElement& element, bool checkable,
                           WidgetLists* lists)
    : ElementChanger(buttonRequest(element, checkable)),
      port_(port),
      element_(element),
      regid_(firstRegid(element)),
      logic_(firstRegid(element), element.bitField ? &*element.bitField : nullptr, ButtonClick::kNone, ""),
      checkable_(checkable) {
    // Must come before the geometry is asked for, because settledPosition and settledSize read it
    // from this object.
    applyElement();
    if (element.bitField) bits_ = *element.bitField;
    const wxPoint position = settledPosition(*this);
    const wxSize size = settledSize(*this);
    Create(parent, wxID_ANY, toWxString(TranslateString(element.label)), position, size);
    shownLabel_ = element.label;
    applyLook(look(kLookButton), this, true);
    if (checkable) applyLook(look(kLookCheckBox), this, true);
    // Without a port only the logic is killed and the button stays visible. A button designed with
    // zero size loses both its logic and its window.
    if (port_ == nullptr) logic_.kill();
    if (designedZero(*this)) {
        logic_.kill();
        killWidget();
    }

    // The picture names decide which control represents the button. A check box starts from the
    // look's pictures and a push button from none, and the element's own names win. No image
    // leaves the toolkit's button or check box, "background" gives a drawn button, an off name of
    // "!button!" a bitmap button, and anything else an InfoImageWidget.
    std::string imageName = checkable && !look(kLookCheckBox).image.empty() ? look(kLookCheckBox).image : "";
    if (!element.image.empty()) imageName = element.image;
    std::string offName = checkable ? look(kLookCheckBox).imageOff : "";
    if (!element.imageOff.empty()) offName = element.imageOff;
    if (!imageName.empty()) {
        setOverridesEnabled(false);
        if (imageName == "background") {
            custom_ = new CustomButtonWidget(*this, parent, TranslateString(element.label), position, size, &element);
        } else if (offName == "!button!") {
            bitmapButton_ = new wxBitmapButton(parent, wxID_ANY, getImageFromList(imageName), position, size,
                                               wxBU_AUTODRAW, wxDefaultValidator, "button");
            bitmapButton_->Bind(wxEVT_BUTTON, &ButtonWidget::onToolkitClick, this);
        } else {
            // The settled names go into a copy, because the element itself is dumped at the end
            // and must keep the names it was described with.
            MorvexSettingsGUIElement pictures = element;
            pictures.image = imageName;
            pictures.imageOff = offName;
            pictures.invert = false;  // the button's own value decides the picture
            // Only a push button whose size is the default or 1 x 1 gets a picture that is not
            // fixed; a check box picture is fixed whatever its size.
            const bool fixed = checkable || !(size == wxDefaultSize || size == wxSize(1, 1));
            // The image gets an empty register, so it reads nothing itself. A check box feeds it
            // through showValue. For a push button it is not external and takes over the element's
            // condition and action.
            infoImage_ = new InfoImageWidget(parent, port, pictures, Regid(), position, size, checkable, fixed,
                                             &look(checkable ? kLookCheckBox : kLookButtonColour));
            if (checkable) {
                // A click toggles the picture and then reaches setSelected of this button through
                // the link, where the question is asked and the register written.
                infoImage_->setClickKind(ClickKind::kToggle);
                infoImage_->setLinked(this);
            }
        }
        setOverridesEnabled(true);
        Hide();
    }
    if (checkable) {
        if (custom_ != nullptr || bitmapButton_ != nullptr) {
            logic_.setClick(element.clickable != 0 ? buttonClickOf(element.clickable) : ButtonClick::kToggle);
        } else if (infoImage_ == nullptr) {
            // A label that is all description ("<DESC>...") leaves the box itself without text.
            // The text is there from the start, so that a box the description gives no size
            // is as large as its text (a label set later leaves it at the size of the bare box).
            const wxString text =
                element.label.rfind(kDescriptionMark, 0) != 0 ? toWxString(TranslateString(element.label)) : wxString();
            // A box bound to a register has a third state, for no value; the user cannot choose it.
            const long style = logic_.bound() ? wxCHK_3STATE : wxCHK_2STATE;
            checkBox_ = new wxCheckBox(parent, wxID_ANY, text, position, size, style, wxDefaultValidator, "check");
            checkBox_->Bind(wxEVT_CHECKBOX, &ButtonWidget::onCheckBox, this);
        }
        if (custom_ == nullptr && bitmapButton_ == nullptr && !isKilled()) createDescriptionLabel(parent, element);
        if (!isKilled()) showWidget(true);
        if (!element.expression.empty()) {
            expressionIndex = getGlobalExpressionItemList().addStatementWithSource(
                element.expression, element.sourceLocation() + ", button expression");
            logic_.setExpression(&getGlobalExpressionItemList(), expressionIndex);
        }
        if (!element.condition.empty() && !isClickWord(element.condition))
            conditionIndex_ = getGlobalExpressionItemList().addStatementWithSource(
                element.condition, element.sourceLocation() + ", checkBox");
    }
    // A killed button's parts are created after it was hidden: they stay hidden with it.
    if (isKilled()) showWidget(false);
    // A picture with an action already carries the popup (see actionOf), so the logic does not get
    // it as well.
    if (!element.popup.empty() && !(infoImage_ != nullptr && infoImage_->hasAction())) logic_.setPopup(element.popup);
    // The condition has two meanings. For a checkable button, compiled above, it turns register
    // bits into the value shown; for a push button it supplies the number for the '%' in the
    // label, which onVariableChanged fills in.
    if (checkBox_ == nullptr && conditionIndex_ < 0 && element.label.find('%') != std::string::npos &&
        !element.condition.empty() && !isClickWord(element.condition))
        conditionIndex_ = getGlobalExpressionItemList().addStatementWithSource(
            element.condition, element.sourceLocation() + ", button");
    // A check box without a register takes its first state from its condition, evaluated with 0;
    // one with a register starts at 0 until a reading arrives. Nothing is written to the drive
    // while the button is being built.
    int32_t initial = 0;
    if (checkable && regid_.id() == 0 && conditionIndex_ >= 0)
        initial = getGlobalExpressionItemList().evaluateNumber(conditionIndex_, 0, false);
    setValue(initial, false);
    if (!element.tooltip.empty()) setToolTipText(TranslateString(element.tooltip));
    Bind(wxEVT_BUTTON, &ButtonWidget::onToolkitClick, this);
    if (lists != nullptr) lists->buttons.push_back(this);
    // A check box stays one in the dump, so that the dump reads back as the same page.
    WidgetListsLogFiles::dumpCreatedWidget(element, checkable ? kKindCheckBox : kKindButton, settledGeometry(*this));
}

ButtonWidget::~ButtonWidget() = default;

// An explicit description wins. Otherwise the part of the label after the mark is used, so
// "<DESC>Fan on" gives "Fan on", and a label without the mark gives none.
std::string checkBoxDescription(const MorvexSettingsGUIElement& element) {
    if (!element.descText.empty()) return element.descText;
    if (element.label.rfind(kDescriptionMark, 0) == 0) return element.label.substr(kDescriptionMark.size());
    return "";
}

void ButtonWidget::createDescriptionLabel(wxWindow* parent, MorvexSettingsGUIElement& element) {
    const std::string description = checkBoxDescription(element);
    if (description.empty()) return;
    const RegisterTexts texts = RegisterTexts::given(element.tooltip, description, "");
    // The labels are laid out around the rectangle of the control the user sees, so the parts must
    // exist before this is called.
    wxWindow* control = getVisibleControl();
    labels_ = createFieldLabels(parent, element.layout, control->GetRect(), texts);
    if (labels_.description != nullptr) applyLook(element, labels_.description, true);
    if (!texts.toolTip.empty()) setToolTipText(texts.toolTip);
}

// Brings each part in line with logic_. The toolkit sends no wxEVT_CHECKBOX for states set by
// code, so showing a value cannot start another click.
void ButtonWidget::showValue() {
    const bool on = logic_.isOn();
    if (checkBox_ != nullptr && !clickBeingDecided_) {
        // Only the three-state calls tell GTK's third state apart.
        const wxCheckBoxState state =
            logic_.showsNoValue(live()) ? wxCHK_UNDETERMINED : on ? wxCHK_CHECKED : wxCHK_UNCHECKED;
        if (checkBox_->Get3StateValue() != state) checkBox_->Set3StateValue(state);
        // The toolkit leaves the third state ticked underneath, which the accessibility tree
        // reports as "checked": a box without value is unticked underneath.
        if (state == wxCHK_UNDETERMINED && checkBox_->GetValue()) checkBox_->SetValue(false);
    }
    if (custom_ != nullptr) custom_->setState(on);
    if (infoImage_ != nullptr && checkable_) infoImage_->setValue(on ? 1 : 0);
}

bool ButtonWidget::getValue(bool write) { return applyCheckBoxClick(takeCheckBoxClick(), write); }

ButtonWidget::CheckBoxClickTaken ButtonWidget::takeCheckBoxClick() const {
    CheckBoxClickTaken clicked;
    clicked.before = logic_.value();
    // A click ticks or unticks a box without value as GTK flips it: no state the user chose.
    // The click toggles what the drive holds, read on the drive worker.
    clicked.toggleDriveState = checkBox_ != nullptr && logic_.showsNoValue(live());
    clicked.on = checkBox_ != nullptr ? checkBox_->GetValue() : logic_.isOn();
    return clicked;
}

// For a box without value logic_ keeps its value, and the flag goes on to the write, where the new
// state is worked out from what the drive holds. clicked.before is what a failed write can fall
// back to.
bool ButtonWidget::applyCheckBoxClick(const CheckBoxClickTaken& clicked, bool write) {
    if (checkBox_ != nullptr && !clicked.toggleDriveState) logic_.setValue(clicked.on ? 1 : 0);
    showValue();
    if (write) writeToDrive(clicked.before, clicked.toggleDriveState);
    return logic_.isOn();
}

CheckBoxClick ButtonWidget::decideCheckBoxClick() {
    // The question's loop runs the refresh, which puts the drive's state into the control:
    // what the user clicked is taken before, and the box keeps showing it while asked.
    const CheckBoxClickTaken clicked = takeCheckBoxClick();
    clickBeingDecided_ = true;
    const bool yes = confirmClick(logic_.popup());
    clickBeingDecided_ = false;
    // clickBeingDecided_ has to be cleared before this, because showValue leaves the check box
    // alone while it is set. Now it can undo the tick that the toolkit made on the click.
    if (!yes) {
        showValue();
        return CheckBoxClick::kRefused;
    }
    applyCheckBoxClick(clicked, true);
    return CheckBoxClick::kTaken;
}

// The old value is fetched first because writeToDrive may need it to restore the state. When
// logic_ does not accept the value as a change, nothing is shown or written.
void ButtonWidget::setValue(int32_t value, bool write) {
    const int32_t before = logic_.value();
    if (!logic_.setValue(value)) return;
    showValue();
    if (write) writeToDrive(before);
}

// Reads and shows in one step on the calling thread. True also stands for "nothing to read"; false
// means that the read failed, and the state shown is then left alone.
bool ButtonWidget::refreshFromRegister() {
    if (isKilled() || !checkable_ || regid_.id() == 0 || port_ == nullptr) return true;
    int32_t bits = 0;
    if (!readRegisterBitsNumber(*port_, regid_, bits_ ? &*bits_ : nullptr, bits)) return false;
    showRegisterBits(bits);
    return true;
}

// A notice that arrives during this button's own write is ignored, so that it cannot replace the
// state just clicked.
void ButtonWidget::followNotice(const RegisterWrittenNotice& notice) {
    if (isKilled() || !checkable_ || regid_.id() == 0 || port_ == nullptr || logic_.writing()) return;
    const BitField* bits = bits_ ? &*bits_ : nullptr;
    if (std::optional<RegisterReading> reading = notice.readingOf(regid_, *port_, bits))
        showRegisterBits(readsUnsigned(*port_, regid_, bits) ? int32_t(reading->raw) : reading->value);
}

// Reading half of a refresh in two steps; applyRefreshReading is the showing half. The stamp is
// taken before the read, so it marks when the reading began and not when it ended.
bool ButtonWidget::readForRefresh() {
    if (isKilled() || !checkable_ || regid_.id() == 0 || port_ == nullptr) return true;
    const ReadingStamp stamp = binding_.start();
    int32_t bits = 0;
    if (!readRegisterBitsNumber(*port_, regid_, bits_ ? &*bits_ : nullptr, bits)) return false;
    pending_.put(stamp, bits);
    return true;
}

void ButtonWidget::refreshOnDriveWorker() {
    if (isKilled() || !checkable_ || regid_.id() == 0 || port_ == nullptr) return;
    // The reading function works on copies of the port, register and bits and never touches the
    // widget, whose regid_ can change through refreshRegidIndex in the meantime. The second
    // function tests the state again because the button may have been killed or clicked while the
    // read was under way.
    binding_.readOnDriveWorkerAndShow(
        [drive = port_, regid = regid_, selection = bits_]() -> std::optional<int32_t> {
            int32_t bits = 0;
            if (!readRegisterBitsNumber(*drive, regid, selection ? &*selection : nullptr, bits)) return std::nullopt;
            return bits;
        },
        [this](int32_t bits) {
            // A check box shows the state clicked while its write is on its way.
            if (!isKilled() && !logic_.writing()) showRegisterBits(bits);
        });
}

void ButtonWidget::applyRefreshReading() {
    std::optional<int32_t> bits = pending_.take(binding_);
    // A check box shows the state clicked while its write is on its way.
    if (bits && !logic_.writing()) showRegisterBits(*bits);
}

// All register readings pass through here. driveValue_ keeps the value as logic_ took it, after
// the condition, so that writeToDrive can go back to it.
void ButtonWidget::showRegisterBits(int32_t bits) {
    const int32_t value =
        conditionIndex_ >= 0 ? getGlobalExpressionItemList().evaluateNumber(conditionIndex_, bits, false) : bits;
    logic_.setValue(value);
    driveValue_ = logic_.value();
    // Shown even when the value stays: a control that had no value has one now.
    showValue();
}

// Both copies of the register have to be refreshed. The results are stored first because calling
// them inside the || would skip the second when the first returns true.
bool ButtonWidget::refreshRegidIndex() {
    const bool written = logic_.refreshRegidIndex();
    const bool read = refreshRegidExpansionIndex(regid_);
    return written || read;
}

// Expects the new value in logic_ already. Suppose a box without condition showed 0 and is clicked
// to 1: if the write fails but the register can be read as 0, 0 is shown again. If that read fails
// too, the value goes back to driveValue_ while live and to shownBefore otherwise.
void ButtonWidget::writeToDrive(int32_t shownBefore, bool toggleDriveState) {
    if (isKilled() || !checkable_ || regid_.id() == 0 || port_ == nullptr) return;
    auto after = [this, shownBefore](const ButtonLogic::Outcome& outcome, std::optional<int32_t> held) {
        if (!outcome.wrote) {
            // Offline or a failed write: the control shows the drive's state again (the one it
            // showed before, or no value, when even reading failed).
            if (held) showRegisterBits(*held);
            else logic_.setValue(live() ? driveValue_ : shownBefore);
        }
        afterWrite(outcome);
    };
    writeOnWorker(logic_.value(), after, toggleDriveState);
}

void ButtonWidget::writeOnWorker(int32_t value, AfterWrite after, bool toggleDriveState) {
    ButtonLogic::Outcome immediate;
    const std::optional<ButtonLogic::Write> write = logic_.beginWrite(value, port_, immediate, toggleDriveState);
    // With nothing to send to the drive the outcome is known already, and `after` runs before this
    // method returns. Callers must therefore have their own state in order before they call.
    if (!write) {
        after(immediate, std::nullopt);
        return;
    }
    // The worker fills the result and the completion reads it, so both functions share its
    // ownership. The worker's function uses only the port, its copy of the write and this result,
    // not the widget.
    auto result = std::make_shared<ButtonLogic::Write::Result>();
    runOnDriveWorker(
        handOff_, [port = port_, write = *write, result] { *result = write.run(*port); },
        [this, write = *write, result, after = std::move(after)] {
            after(logic_.finishWrite(write, *result, this), result->held);
        });
}

void ButtonWidget::afterWrite(const ButtonLogic::Outcome& outcome) {
    if (outcome.wrote) driveValue_ = logic_.value();
    // With later clicks still on their way the control keeps showing the last one: showing this
    // write's state would make the next click of a check box toggle from it.
    if (!logic_.writing()) showValue();
    // Tells the parent what was written, so that other controls of the same register can follow it
    // without reading again. Nothing is sent once the port is closed.
    if (outcome.notice && port_ != nullptr && port_->isOpen()) sendRegisterWrittenNotice(GetParent(), *outcome.notice);
}

bool ButtonWidget::isClickable() const { return logic_.click() != ButtonClick::kNone; }

// A click with a next value is confirmed and written; one without only shows the state again. The
// parent's event below does not wait for the outcome of the write, unlike the one in setSelected.
void ButtonWidget::onClick() {
    if (const std::optional<int32_t> next = logic_.clickValue()) {
        if (!confirmClick(logic_.popup())) return;  // answered No: no click
        // A toggle of a button the drive never filled toggles what the drive holds, not the
        // state it shows.
        writeOnWorker(
            *next, [this](const ButtonLogic::Outcome& outcome, std::optional<int32_t>) { afterWrite(outcome); },
            logic_.togglesDriveState(live()));
    } else {
        showValue();
    }
    // A plain push button without a click of its own sends nothing here, because the toolkit's
    // event already goes on to the parent from onToolkitClick.
    if (logic_.click() != ButtonClick::kNone || custom_ != nullptr || checkBox_ != nullptr || infoImage_ != nullptr) {
        wxCommandEvent clicked(wxEVT_BUTTON, 0);
        clicked.SetEventObject(this);
        GetParent()->GetEventHandler()->ProcessEvent(clicked);
    }
}

// Reached from the linked picture after it has changed itself, so a refusal has to put the picture
// back. The second parameter is not needed, as showValue does the repainting.
void ButtonWidget::setSelected(bool selected, bool) {
    if (!logic_.popup().empty() && !confirmClick(logic_.popup())) {
        showValue();  // the picture goes back to the value kept
        return;
    }
    // The parent hears of the selection with the state the drive took.
    auto tellParent = [this](const ButtonLogic::Outcome& outcome, std::optional<int32_t>) {
        afterWrite(outcome);
        wxCommandEvent clicked(wxEVT_CHECKBOX, GetId());
        clicked.SetEventObject(this);
        clicked.SetInt(logic_.isOn() ? 1 : 0);
        GetParent()->GetEventHandler()->ProcessEvent(clicked);
    };
    // A selection that changes nothing is not written, but the parent still gets its event, with
    // an empty outcome.
    if (!logic_.selectionChanges(selected)) {
        tellParent({}, std::nullopt);
        return;
    }
    writeOnWorker(selected ? 1 : 0, tellParent);
}

void ButtonWidget::setScale(const float factors[2]) {
    if (bitmapButton_ != nullptr) return;
    if (infoImage_ != nullptr) infoImage_->setScale(factors);
}

// The drawn part follows its own expression. Beyond that only push buttons react, by filling the
// number into the '%' of their label; a check box uses its condition for register bits instead.
// Comparing with shownLabel_ avoids setting the same text again.
void ButtonWidget::onVariableChanged(bool xAllowed, int32_t x) {
    if (custom_ != nullptr) custom_->setValueFromVariable(xAllowed, x);
    ExpressionItemList& list = getGlobalExpressionItemList();
    if (checkBox_ != nullptr || checkable_) return;
    if (conditionIndex_ >= 0 && list.isItemUsable(conditionIndex_, xAllowed)) {
        const int32_t n = list.evaluateNumber(conditionIndex_, x, false);
        const std::string label = formatValueText(TranslateString(element_.label), n, uint32_t(n), list.resultText(conditionIndex_));
        if (label != shownLabel_) {
            shownLabel_ = label;
            SetLabel(toWxString(label));
        }
    }
}

// This button's own window is visible only when no part stands in for it; otherwise it stays
// hidden and the part is shown or hidden. The description label follows in both cases.
void ButtonWidget::showWidget(bool show) {
    if (labels_.description != nullptr) labels_.description->Show(show);
    if (show && checkBox_ != nullptr) {
        Hide();
        checkBox_->Show();
        return;
    }
    if (show && custom_ == nullptr && bitmapButton_ == nullptr && infoImage_ == nullptr && checkBox_ == nullptr) {
        Show();
        return;
    }
    Hide();
    if (bitmapButton_ != nullptr) {
        bitmapButton_->Show(show);
        if (show) bitmapButton_->Raise();
    }
    if (custom_ != nullptr) custom_->Show(show);
    if (infoImage_ != nullptr) infoImage_->Show(show);
    if (checkBox_ != nullptr) checkBox_->Show(show);
}

// The parts are siblings of this button and not its children, so the toolkit does not pass the
// enabled state on to them.
bool ButtonWidget::Enable(bool enable) {
    for (wxWindow* part : {static_cast<wxWindow*>(checkBox_), static_cast<wxWindow*>(custom_),
                           static_cast<wxWindow*>(infoImage_), static_cast<wxWindow*>(bitmapButton_)})
        if (part != nullptr) part->Enable(enable);
    return wxButton::Enable(enable);
}

wxWindow* ButtonWidget::getVisibleControl() {
    if (bitmapButton_ != nullptr) return bitmapButton_;
    if (custom_ != nullptr) return custom_;
    if (checkBox_ != nullptr) return checkBox_;
    if (infoImage_ != nullptr) return infoImage_;
    return this;
}

// With `ask` the question comes only when the window belongs to this button. False then means
// either "not mine" or "refused", and the caller cannot tell which.
bool ButtonWidget::ownsWindow(const wxObject* window, bool ask) const {
    const bool mine = window == this || window == checkBox_ || window == custom_ || window == infoImage_ ||
                      window == bitmapButton_;
    return mine && (!ask || confirmClick(logic_.popup()));
}

void ButtonWidget::setToolTipText(const std::string& text) {
    for (wxWindow* window : {static_cast<wxWindow*>(this), static_cast<wxWindow*>(checkBox_),
                             static_cast<wxWindow*>(custom_), static_cast<wxWindow*>(infoImage_),
                             static_cast<wxWindow*>(bitmapButton_)})
        if (window != nullptr) ::setToolTipText(window, text);
}

// The event that onClick sends names this button as its source too, but it is processed by the
// parent's handler and so does not come back here.
void ButtonWidget::onToolkitClick(wxCommandEvent& event) {
    // The bitmap button part and the button itself click through the toolkit; the page sees
    // the event too.
    event.Skip();
    if (event.GetEventObject() != this && event.GetEventObject() != bitmapButton_) return;
    if (isClickable()) onClick();
}

void ButtonWidget::onCheckBox(wxCommandEvent& event) {
    // The state is taken by the page's dispatch, after the question: a refused click must
    // leave the value (and the shared variable that follows it) as it was.
    event.Skip();
}

ButtonActionWidget::ButtonActionWidget(wxWindow* parent, ZolmarPort* port, MorvexSettingsGUIElement& element,
                                       bool checkable, WidgetLists* lists)
    : ButtonWidget(parent, port, element, checkable, lists),
      // A button built in code runs the action list of the described element overriding it.
      action_(actionOf(matched != nullptr ? *matched : element, parent)) {
    if (action_.hasAction()) {
        setToolTipText(action_.getDescription());
        return;
    }
    // A text that TranslateString returns unchanged counts as having no translation. For the label
    // "Save", "Tooltip Button Save" is tried first and then "Tooltip Save"; if neither is
    // translated, no tooltip is set. A tooltip given in the element is kept.
    std::string tip = TranslateString(stringPrintf("Tooltip Button %s", element.label.c_str()));
    if (tip == stringPrintf("Tooltip Button %s", element.label.c_str()))
        tip = TranslateString(stringPrintf("Tooltip %s", element.label.c_str()));
    if (tip != stringPrintf("Tooltip %s", element.label.c_str()) && element.tooltip.empty()) setToolTipText(tip);
}

// Runs the action list in place of the base class's register click, and tells the parent only
// after the action has returned.
void ButtonActionWidget::onClick() {
    runAction(action_, port_);
    wxCommandEvent clicked(wxEVT_BUTTON, 0);
    clicked.SetEventObject(this);
    GetParent()->GetEventHandler()->ProcessEvent(clicked);
}

// The action variant is chosen when the element has an action text or an expression to run on a
// click. A check box with nothing but an expression stays a ButtonWidget. As a child window, the
// button is deleted by its parent.
ButtonWidget* createButton(wxWindow* parent, ZolmarPort* port, MorvexSettingsGUIElement& element, WidgetLists* lists) {
    const bool checkable = isCheckable(element);
    if (hasActionText(element) || runsExpression(element)) return new ButtonActionWidget(parent, port, element, checkable, lists);
    return new ButtonWidget(parent, port, element, checkable, lists);
}

InfoImageWidget* createInfoImage(wxWindow* parent, ZolmarPort* port, MorvexSettingsGUIElement& element,
                                 WidgetLists* lists) {
    // This changer only settles the position and size and ends with the function; the image itself
    // takes the element.
    ElementChanger place(controlRequest(element));
    place.applyElement();
    auto* image = new InfoImageWidget(parent, port, element, firstRegid(element), settledPosition(place),
                                      settledSize(place), false, false, nullptr);
    if (designedZero(place)) {
        image->killWidget();
    } else {
        const auto& images = InfoImageWidget::all();
        // Searches from the newest image backwards for one with the same parent and position, so
        // that images stacked at one place form one chain. Images without an element, such as
        // those built as a button's part here, are passed over.
        for (auto it = images.rbegin(); it != images.rend(); ++it) {
            InfoImageWidget* other = *it;
            if (other != image && other->GetParent() == parent && other->element() != nullptr &&
                other->GetPosition() == image->GetPosition()) {
                image->chainAfter(*other);
                break;
            }
        }
    }
    image->setElement(&element);
    if (lists != nullptr) lists->infoImages.push_back(image);
    return image;
}

// Matches only toolkit check boxes. The event that setSelected sends for a picture check box names
// the button as its source, so it ends as kNotOurs here; its question and write are already dealt
// with by then.
CheckBoxClick dispatchCheckBoxToButtons(const std::vector<ButtonWidget*>& buttons, wxCommandEvent& event) {
    if (event.GetEventType() != wxEVT_CHECKBOX) return CheckBoxClick::kNotOurs;
    for (ButtonWidget* button : buttons) {
        if (button->checkBoxPart() == nullptr || event.GetEventObject() != button->checkBoxPart()) continue;
        const CheckBoxClick decided = button->decideCheckBoxClick();
        // A refused click is no click: nobody above the page hears of it.
        if (decided == CheckBoxClick::kRefused) event.StopPropagation();
        return decided;
    }
    return CheckBoxClick::kNotOurs;
}

int32_t refreshButtonsOfRegister(const WidgetLists& lists, const RegisterWrittenNotice& notice) {
    // Kept in a variable so that the buttons hear of the notice before the images; the order of
    // two calls inside one sum is not fixed.
    const int32_t buttons = followNoticeInEach(lists.buttons, notice);
    return buttons + followNoticeInEach(lists.infoImages, notice);
}
