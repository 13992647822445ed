/*
 * Shows the bits of one register as a column of on and off pictures with labels, in a group box or
 * appended to an earlier list's column, and writes bits when they are clicked. createLeds must run
 * first, since it makes both the bit group and the windows. A raw value reaches showValue from a
 * read or a notice; the group works out which LEDs change, and their pictures are then switched. A
 * click goes through beginClick, a job on the drive worker and finishClick. mutex_ guards the
 * group's state and is released before drive access and before pictures change.
 */
#include "widgets/wx/Leds.h"

#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "settings/RegisterTextLookup.h"
#include "widgets/DriveWorker.h"
#include "widgets/FieldEditor.h"
#include "widgets/ShellServices.h"
#include "widgets/WidgetLists.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/ControlPlacement.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include <wx/thread.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kBoxMargin = 6;      // between the group box's frame and its LEDs
constexpr int kCaptionHeight = 18;  // the group box's caption above the first LED
constexpr int kLabelGap = 2;

const MorvexSettingsGUIElement& bitListLook() { return getMorvexSettings().looks[kLookBitList]; }

// The size flags of a negative element width: 1 the label's height, 4 the LED's height.
int32_t sizeFlags(const MorvexSettingsGUIElement& element) {
    const int32_t w = element.geometry.w;
    // A width of -5 gives 5, so both flags are set; a positive width gives 0. The kNotGiven test
    // keeps a missing width from being read as flags.
    return w != ElementGeometry::kNotGiven && w < 0 ? -w : 0;
}

// The LED's picture size: the element's (or the look's) height with flag 4, the width
// keeping the off picture's aspect ratio; else the picture's own size.
wxSize ledPictureSize(const MorvexSettingsGUIElement* element, const wxBitmap* off) {
    const MorvexSettingsGUIElement* from = nullptr;
    // The element is asked before the look. Once its flag 4 is set, a height of 0 or less yields
    // the default size without trying the look, whereas labelHeight does go on to the look.
    if (element != nullptr && (sizeFlags(*element) & 4)) from = element;
    else if (sizeFlags(bitListLook()) & 4) from = &bitListLook();
    if (from == nullptr || off == nullptr || !off->IsOk()) return wxDefaultSize;
    const int height = from->geometry.h;
    if (height <= 0) return wxDefaultSize;
    const int bw = off->GetWidth(), bh = off->GetHeight();
    // Adding bh / 2 rounds to the nearest pixel: a 20 by 30 picture at height 16 gives (15 + 320)
    // / 30 = 11. The test for 0 avoids a division by zero.
    const int width = bh == 0 ? bw : (bh / 2 + bw * height) / bh;
    return wxSize(width, height);
}

int labelHeight(const MorvexSettingsGUIElement* element) {
    if (element != nullptr && (sizeFlags(*element) & 1) && element->geometry.h > 0) return element->geometry.h;
    if ((sizeFlags(bitListLook()) & 1) && bitListLook().geometry.h > 0) return bitListLook().geometry.h;
    // No height was asked for, so createLeds keeps the one fitted to the text.
    return -1;
}

}  // namespace

// index is the place in the list's own leds_, also for an LED that stands in another list's
// column.
AnAusAnzeige::AnAusAnzeige(AnAusAnzeigeList& list, size_t index, wxWindow* parent, const std::string& label,
                           const wxBitmap* on, const wxBitmap* off, const wxPoint& position, const wxSize& size)
    : ClickableBitmapWidget(parent, label, off, position, size), list_(list), index_(index), on_(on), off_(off) {}

bool AnAusAnzeige::isClickable() const { return list_.clickKind() != LedClick::kNone; }

void AnAusAnzeige::onClick() { list_.clickLed(index_); }

void AnAusAnzeige::showState(bool on) {
    shownOn_ = on;
    setBitmap(on ? on_ : off_);
}

AnAusAnzeigeList::AnAusAnzeigeList(wxWindow* parent, ZolmarPort& port, const std::string& label, const wxBitmap* on,
                                   const wxBitmap* off, const wxPoint& position)
    : parent_(parent), port_(port), label_(label), on_(on), off_(off),
      position_(position.x < 0 ? 0 : position.x, position.y < 0 ? 0 : position.y) {
    // The size is provisional; fitBox sets the real one once the LEDs exist.
    box_ = createStaticBox(parent, wxID_ANY, label, position_, wxSize(20, kCaptionHeight + 2 * kBoxMargin));
    // "!hidden!" and the like: the caption flags ask for no frame.
    boxHidden_ = label.find("!hide") != std::string::npos;
    if (boxHidden_) box_->Hide();
}

AnAusAnzeigeList::~AnAusAnzeigeList() = default;

wxPoint AnAusAnzeigeList::nextLedPosition() const {
    // Joined LEDs stand below the list's own, so the last joined one marks the end of the column.
    // An LED at y 20 and 16 high, with a label 14 high and a border of 1, puts the next at 37.
    const AnAusAnzeige* last = !joined_.empty() ? joined_.back() : !leds_.empty() ? leds_.back() : nullptr;
    if (last == nullptr) return position_ + wxPoint(kBoxMargin, kCaptionHeight);
    const int rowHeight = std::max(last->GetSize().y, last->label()->GetSize().y);
    return wxPoint(last->GetPosition().x, last->GetPosition().y + rowHeight + ledBorder_);
}

void AnAusAnzeigeList::createLeds(const Regid& regid, int32_t firstBit, int32_t lastBit, const std::string& labelFormat,
                                  int32_t clickKind, AnAusAnzeigeList* owner, const MorvexSettingsGUIElement* element) {
    regid_ = regid;
    click_ = ledClickOf(clickKind);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The group takes a count, not a last bit: bits 4 to 7 make 4 LEDs.
        group_.emplace(regid, firstBit, lastBit - firstBit + 1);
    }
    // An empty format falls back to the text stored for the register; ledLabel later derives each
    // bit's label from whichever format was chosen.
    const std::string format =
        labelFormat.empty() ? lookupRegisterText("Text reg ", regid, "", false, nullptr) : labelFormat;
    const int32_t tooltipFlags = getMorvexSettings().bitListTooltip;
    const std::string tooltipFormat =
        labelFormat.empty() ? lookupRegisterText("Tooltip Register ", regid, "", false, nullptr) : "Tooltip " + labelFormat;
    owner_ = owner;
    if (owner_ != nullptr) {
        // A joined list draws no frame of its own; the owner's box is stretched around its LEDs at
        // the end.
        boxHidden_ = true;
        box_->Hide();
    }
    ledBorder_ = element != nullptr ? std::max(element->border, 0) : 1;
    const wxSize ledSize = ledPictureSize(element, off_);
    const int textHeight = labelHeight(element);
    for (int32_t bit = group_->firstBit(); bit <= group_->lastBit(); ++bit) {
        // Asked again for each LED, because the position depends on the one just added. For a
        // joined list the owner's border sets the spacing, not this list's.
        const wxPoint at = owner_ != nullptr ? owner_->nextLedPosition() : nextLedPosition();
        const std::string text = TranslateString(ledLabel(format, bit));
        auto* led = new AnAusAnzeige(*this, leds_.size(), parent_, "", on_, off_, at, ledSize);
        auto* label = createStaticText(parent_, text, wxDefaultPosition, wxDefaultSize, {});
        // The element's look is applied after the general one and so overrides it. The text is
        // fitted only then, because its size depends on the font, and the row height is measured
        // last.
        applyLook(bitListLook(), label, true);
        if (element != nullptr) applyLook(*element, label, true);
        fitWidgetToText(label, text);
        if (textHeight > 0) label->SetSize(label->GetSize().x, textHeight);
        const int rowHeight = std::max(led->GetSize().y, label->GetSize().y);
        led->Move(at.x, at.y + (rowHeight - led->GetSize().y) / 2);
        label->Move(at.x + led->GetSize().x + kLabelGap, at.y + (rowHeight - label->GetSize().y) / 2);
        // Flag 1 puts the tip on the picture, flag 2 on the label, and 3 on both.
        if (tooltipFlags != 0) {
            const std::string tip = TranslateString(ledLabel(tooltipFormat, bit));
            if (tooltipFlags & 1) setToolTipText(led, tip);
            if (tooltipFlags & 2) setToolTipText(label, tip);
        }
        led->setLabel(label);
        leds_.push_back(led);
        // Without this entry the owner's nextLedPosition would return the same place for the next
        // LED.
        if (owner_ != nullptr) owner_->joined_.push_back(led);
    }
    fitBox();
    if (owner_ != nullptr) owner_->fitBox();
}

void AnAusAnzeigeList::fitBox() {
    if (leds_.empty() || boxHidden_) return;
    // Starting from the box's own corner, the frame grows to the furthest edge of the pictures and
    // labels: with 120 and 60 as the largest right and bottom, its lower right corner lies at 126,
    // 66.
    int right = position_.x, bottom = position_.y;
    std::vector<AnAusAnzeige*> column = leds_;
    column.insert(column.end(), joined_.begin(), joined_.end());
    for (const AnAusAnzeige* led : column) {
        right = std::max(right, led->label()->GetRect().GetRight());
        bottom = std::max({bottom, led->GetRect().GetBottom(), led->label()->GetRect().GetBottom()});
    }
    box_->SetSize(wxRect(position_, wxPoint(right + kBoxMargin, bottom + kBoxMargin)));
}

// Resizes the box alone. A 0 uses the box's client size in that direction, and a negative size
// changes nothing.
void AnAusAnzeigeList::setSize(const wxSize& size) {
    if (box_ == nullptr || size.x < 0 || size.y < 0) return;
    const wxSize client = box_->GetClientSize();
    box_->SetSize(size.x == 0 ? client.x : size.x, size.y == 0 ? client.y : size.y);
}

bool AnAusAnzeigeList::readValue() {
    Regid regid;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Having no bound register counts as success, since nothing failed to be read.
        if (!group_ || !group_->bound()) return true;
        regid = group_->regid();
    }
    // The read may wait for the drive (a store keeps it for seconds): it waits outside the
    // group's lock, so that a click or a paint on the window thread never waits behind it.
    return binding_.readAndShow([this, regid] { return LedGroup::read(port_, regid); },
                                [this](uint32_t raw) { showValue(raw); });
}

uint32_t AnAusAnzeigeList::value() {
    std::lock_guard<std::mutex> lock(mutex_);
    return group_ ? group_->value() : 0;
}

bool AnAusAnzeigeList::refreshRegidIndex() {
    bool group = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (group_) group = group_->refreshRegidIndex();
    }
    // Both indexes are refreshed before the results are combined; calling this inside the || would
    // skip it whenever the group had already reported true.
    const bool listed = WidgetCommonRegid::refreshRegidIndex();
    return group || listed;
}

void AnAusAnzeigeList::showValue(uint32_t raw) {
    std::vector<std::pair<size_t, bool>> changes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!group_) return;
        group_->showValue(raw);
        changes = group_->update();
    }
    // The indexes match leds_ because createLeds makes one LED per bit, in bit order.
    for (const auto& [index, on] : changes) leds_[index]->showState(on);
}

void AnAusAnzeigeList::showNoValue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The group's states are reset along with the pictures, so that the two stay in step for
        // the next value.
        if (group_)
            for (size_t i = 0; i < group_->size(); ++i) group_->led(i) = LedState();
    }
    for (AnAusAnzeige* led : leds_) led->showState(false);
}

void AnAusAnzeigeList::followNotice(const RegisterWrittenNotice& notice) {
    std::optional<RegisterReading> reading;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!group_) return;
        reading = notice.readingOf(group_->regid(), port_);
    }
    // showValue locks mutex_ itself, and std::mutex is not recursive, so calling it inside the
    // block above would deadlock.
    if (reading) showValue(reading->raw);
}

void AnAusAnzeigeList::clickLed(size_t index) {
    std::optional<LedGroup::ClickWrite> write;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!group_) return;
        write = group_->beginClick(port_, index, click_);
    }
    // No write came out of the click, so neither the drive nor the picture is touched.
    if (!write) return;
    // Read and written on the drive worker in one request, in click order: the click never
    // waits behind the drive, and two quick toggles both take effect. The LED follows through
    // its own hand-off (dropped when the page has gone).
    auto written = std::make_shared<std::optional<uint32_t>>();
    // The worker's lambda captures the port, the write and the shared result but not the list, so
    // it does not depend on the list still existing. The shared result carries the outcome over to
    // the second lambda.
    runOnDriveWorker(
        leds_[index]->handOff(), [port = &port_, write = *write, written] { *written = write.run(*port); },
        [this, index, write = *write, written] {
            LedGroup::ClickResult result;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (group_) result = group_->finishClick(index, write, *written, this);
            }
            if (result.show) leds_[index]->showState(*result.show);
            // Sent after the lock is released, because followNotice takes mutex_ again if the
            // notice comes back to this list.
            if (result.notice && port_.isOpen()) sendRegisterWrittenNotice(parent_, *result.notice);
            // The next periodic read comes a full period after the click.
            if (ShellServices* shell = getShellServices()) {
                shell->resetReadOnlyTick();
                shell->resetStatusBarTick();
            }
        });
}

// Returns whether the state changed. A box hidden by its caption or by joining stays hidden even
// when the LEDs are shown.
bool AnAusAnzeigeList::show(bool show, bool raise) {
    if (shown_ == show) return false;
    shown_ = show;
    if (!boxHidden_) box_->Show(show);
    for (AnAusAnzeige* led : leds_) {
        led->Show(show);
        led->label()->Show(show);
        if (show && raise) led->Raise(), led->label()->Raise();
    }
    return true;
}

bool AnAusAnzeigeList::enable(bool enable) {
    if (enabled_ == enable) return false;
    enabled_ = enable;
    for (AnAusAnzeige* led : leds_) led->enableClicks(enable);
    return true;
}

void AnAusAnzeigeList::refresh(bool eraseBackground) {
    if (!boxHidden_) box_->Refresh(eraseBackground);
    for (AnAusAnzeige* led : leds_) {
        led->Refresh(eraseBackground);
        led->label()->Refresh(eraseBackground);
    }
}

void AnAusAnzeigeList::moveRelative(int32_t dx, int32_t dy) {
    // position_ has to move with the windows, because fitBox and nextLedPosition measure from it.
    position_ += wxPoint(dx, dy);
    box_->Move(box_->GetPosition() + wxPoint(dx, dy));
    for (AnAusAnzeige* led : leds_) {
        led->Move(led->GetPosition() + wxPoint(dx, dy));
        led->label()->Move(led->label()->GetPosition() + wxPoint(dx, dy));
    }
}

void AnAusAnzeigeList::rescale(const float factors[2]) {
    for (AnAusAnzeige* led : leds_) led->setScale(factors);
}

AnAusAnzeigeList* createLedList(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element,
                                WidgetLists* lists, bool joinPrevious) {
    const std::string onName = element.image.empty() ? kLedOnPicture : element.image;
    const std::string offName = element.imageOff.empty() ? kLedOffPicture : element.imageOff;
    const wxBitmap* on = &getImageFromList(onName);
    const wxBitmap* off = &getImageFromList(offName);
    const wxPoint position(coordinateGiven(element.geometry.x) ? element.geometry.x : 0,
                           coordinateGiven(element.geometry.y) ? element.geometry.y : 0);
    auto* list = new AnAusAnzeigeList(parent, port, TranslateString(element.label), on, off, position);
    // Looked up before the new list is added below; afterwards back() would be the new list
    // itself.
    AnAusAnzeigeList* owner = joinPrevious && lists != nullptr && !lists->ledLists.empty() ? lists->ledLists.back() : nullptr;
    const int32_t first = element.bit;
    // A count below 1 is raised to 1: bit 4 with bits 0 gives just bit 4, and with bits 3 gives
    // bits 4 to 6.
    const int32_t count = std::max(element.bits, 1);
    list->createLeds(firstRegid(element), first, first + count - 1, element.format, element.clickable, owner, &element);
    if (lists != nullptr) lists->ledLists.push_back(list);
    // The group is no window: its windows belong to the parent, the group itself to the
    // parent's lifetime.
    parent->Bind(wxEVT_DESTROY, [list, parent](wxWindowDestroyEvent& event) {
        // Skip lets the other destroy handlers on this parent run too; each list binds its own and
        // would otherwise not be deleted.
        event.Skip();
        // Destroy events of child windows travel up to the parent, so without this test the first
        // destroyed child would delete the list too early.
        if (event.GetEventObject() == parent) delete list;
    });
    return list;
}

int32_t refreshLedListsOfRegister(const WidgetLists& lists, const RegisterWrittenNotice& notice) {
    return followNoticeInEach(lists.ledLists, notice);
}
