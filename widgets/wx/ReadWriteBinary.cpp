/*
 * Shows one register bit as two buttons and writes it back when either is clicked. Readings come
 * in directly, through the refresh worker, or with the notice of another control's write, and end
 * in setState, which calls dress to change the buttons only if the shown state differs. A click
 * takes the longer way: handleClick queues the write on the drive worker, and its second step,
 * back on the window side, announces the write and calls setState. The optional state_ is empty
 * until a first value arrives, so "not known yet" stays distinct from "off".
 */
#include "widgets/wx/ReadWriteBinary.h"

#include "core/TranslateString.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/DriveWorker.h"
#include "widgets/FieldEditor.h"
#include "widgets/WidgetLists.h"
#include "widgets/wx/ControlPlacement.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

const MorvexSettingsGUIElement& look(LookKind kind) { return getMorvexSettings().looks[size_t(kind)]; }

}  // namespace

// Creation is a second step because this base is constructed before the owner's constructor body,
// which supplies the rectangle.
void InvisibleWindow::createHidden(wxWindow* parent, const wxPoint& position, const wxSize& size) {
    Create(parent, wxID_ANY, wxEmptyString, position, size);
    Hide();
}

ReadWriteBinary::ReadWriteBinary(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element,
                                 const std::string& offCaption, const std::string& onCaption, WidgetLists* lists)
    : ElementChanger(elementRequest(element)),
      WidgetCommonRegid(element.regids.at(0)),
      port_(port),
      element_(element),
      switch_(element.regids.at(0), element.bit, element.invert),
      texts_(RegisterTexts(element.regids.at(0), element.layout, element.label)) {
    applyElement();
    // A negative size becomes 0 for the anchor, since the toolkit would read -1 as "choose a
    // default".
    createHidden(parent, wxPoint(x, y), wxSize(std::max(w, 0), std::max(h, 0)));
    if (lists != nullptr) lists->readWriteBinaries.push_back(this);
    // An element designed 0 by 0 is killed before its buttons exist, yet it is already in the
    // list. left_ and right_ then stay null, which is why the methods below test them.
    if (w == 0 && h == 0) {
        killWidget();
        return;
    }
    // The extra width goes outward only, so the buttons still meet at the same seam; the extra
    // height is split above and below. With x = 10, w = 61 and ex = 4 the left button spans 6 to
    // 41 and the right one 41 to 75; the odd pixel of w goes to the left.
    const int32_t ex = look(kLookEditBinaryOff).expand[0];
    const int32_t ey = look(kLookEditBinaryOff).expand[1];
    // An empty text in the element counts as not given. Whichever caption is chosen is translated
    // when its button is made.
    const std::string off = element.textOff.empty() ? offCaption : element.textOff;
    const std::string on = element.textOn.empty() ? onCaption : element.textOn;
    // Half a field wide each: without the toolkit's padding their captions fit.
    left_ = new wxButton(parent, wxID_ANY, toWxString(TranslateString(off)), wxPoint(x - ex, y - ey / 2),
                         wxSize(w - w / 2 + ex, h + ey), wxBU_EXACTFIT);
    right_ = new wxButton(parent, wxID_ANY, toWxString(TranslateString(on)), wxPoint(x + w - w / 2, y - ey / 2),
                          wxSize(w / 2 + ex, h + ey), wxBU_EXACTFIT);
    if (!texts_.toolTip.empty()) {
        setToolTipText(left_, texts_.toolTip);
        setToolTipText(right_, texts_.toolTip);
    }
    // The labels stand beside the designed rectangle, not the widened buttons.
    labels_ = createFieldLabels(parent, layout, wxRect(x, y, w, h), texts_);
    // Until the drive filled it, neither button stands for the drive's state.
    dress(false, false);
}

void ReadWriteBinary::kill() {
    Show(false);
    if (left_ != nullptr) left_->Show(false);
    if (right_ != nullptr) right_->Show(false);
}

void ReadWriteBinary::setState(bool state) {
    // An empty state_ differs from both true and false, so a first reading of false also dresses
    // the buttons.
    const bool changed = state_ != state;
    state_ = state;
    if (changed) dress(switch_.leftButtonLit(state), !switch_.leftButtonLit(state));
}

// The two flags are separate so that both buttons can be unlit, which one bool could not express.
// The unlit look is applied explicitly to take the lit one off again.
void ReadWriteBinary::dress(bool leftOn, bool rightOn) {
    if (left_ == nullptr || right_ == nullptr) return;
    applyLook(look(leftOn ? kLookEditBinaryOn : kLookEditBinaryOff), left_, true);
    applyLook(look(rightOn ? kLookEditBinaryOn : kLookEditBinaryOff), right_, true);
    left_->Refresh();
    right_->Refresh();
    ++repaints_;
}

bool ReadWriteBinary::refreshFromRegister() {
    // Having nothing to read is not a failure: callers see false only when a read was tried and
    // gave no bit.
    if (isKilled() || !switch_.bound()) return true;
    std::optional<bool> bit = switch_.read(port_);
    if (!bit) return false;
    setState(*bit);
    return true;
}

void ReadWriteBinary::followNotice(const RegisterWrittenNotice& notice) {
    if (isKilled() || !switch_.bound()) return;
    if (std::optional<RegisterReading> reading = notice.readingOf(switch_.regid(), port_))
        setState((reading->raw & switch_.mask()) != 0);
}

bool ReadWriteBinary::refreshFromRegisterAsync() {
    if (isKilled() || !switch_.bound()) return true;
    return binding_.readAndShow([this] { return switch_.read(port_); },
                                [this](bool on) {
                                    // Tested again because the control may have been killed
                                    // between the read and this step.
                                    if (!isKilled()) setState(on);
                                });
}

bool ReadWriteBinary::refreshRegidIndex() {
    // Both calls are made before the results are combined; joined directly with ||, a change in
    // the first would skip the second and leave the two regids apart.
    const bool bit = switch_.refreshRegidIndex();
    const bool listed = WidgetCommonRegid::refreshRegidIndex();
    return bit || listed;
}

bool ReadWriteBinary::handleClick(wxCommandEvent& event) {
    if (event.GetEventType() != wxEVT_BUTTON || isKilled() || !switch_.bound()) return false;
    const wxObject* object = event.GetEventObject();
    const bool isLeft = object == left_;
    if (!isLeft && object != right_) return false;
    // The click was for this control even if the drive is offline, so it counts as taken and the
    // dispatcher looks no further.
    if (!port_.checkOnline(true)) return true;
    // The bit goes out on the drive worker, in click order: the click never waits behind the
    // drive. The buttons light the new state only once the drive took it; after a failed write
    // they show what the drive holds (or what they showed, when even reading fails).
    const bool wanted = switch_.stateForButton(isLeft);
    struct Result {
        bool wrote = false;
        std::optional<bool> held;
    };
    // Shared by both steps: the worker fills it and the window step reads it afterwards. The
    // worker step captures no this, and both steps copy the switch, so a later regid change cannot
    // redirect a click already queued.
    auto result = std::make_shared<Result>();
    runOnDriveWorker(
        handOff_,
        [port = &port_, bit = switch_, wanted, result] {
            result->wrote = bit.write(*port, wanted);
            if (!result->wrote) result->held = bit.read(*port);
        },
        [this, bit = switch_, wanted, result] {
            if (isKilled()) return;
            if (result->wrote) {
                wxWindow* target = left_ != nullptr ? left_->GetParent() : right_->GetParent();
                notifyRegisterWritten(target, bit.regid(), this, port_);
                setState(wanted);
            } else if (result->held) {
                setState(*result->held);
            }
        });
    return true;
}

bool ReadWriteBinary::show(bool show, bool raise) {
    if (shown_ == show || isKilled()) return false;
    shown_ = show;
    bool changed = false;
    for (wxButton* button : {left_, right_}) {
        if (button == nullptr) continue;
        // Show stands left of || so that it runs for the second button even when the first already
        // changed.
        changed = button->Show(show) || changed;
        if (show && raise) button->Raise();
    }
    return changed;
}

bool ReadWriteBinary::enable(bool enable) {
    if (enabled_ == enable) return false;
    enabled_ = enable;
    bool changed = false;
    for (wxButton* button : {left_, right_}) {
        if (button != nullptr) changed = button->Enable(enable) || changed;
    }
    return changed;
}

void ReadWriteBinary::refresh(bool eraseBackground) {
    for (wxButton* button : {left_, right_}) {
        if (button != nullptr) button->Refresh(eraseBackground);
    }
}

void ReadWriteBinary::moveRelative(int32_t dx, int32_t dy) {
    // The buttons are children of the page, not of the anchor, so each has to be shifted itself.
    for (wxButton* button : {left_, right_}) {
        if (button != nullptr) button->Move(button->GetPosition() + wxPoint(dx, dy));
    }
}

bool dispatchClickToReadWriteBinaries(const std::vector<ReadWriteBinary*>& list, wxCommandEvent& event) {
    // The first control that takes the event ends the search, also when its write is still
    // pending.
    for (ReadWriteBinary* control : list) {
        if (control->handleClick(event)) return true;
    }
    return false;
}

int32_t refreshReadWriteBinariesOfRegister(const WidgetLists& lists, const RegisterWrittenNotice& notice) {
    return followNoticeInEach(lists.readWriteBinaries, notice);
}
