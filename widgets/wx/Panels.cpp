#include "widgets/wx/Panels.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/TextFunctions.h"
#include "core/WidgetHelperText.h"
#include "core/TranslateString.h"
#include "drive/ZolmarPort.h"
#include "settings/CaptionFlags.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/WidgetLists.h"
#include "widgets/wx/BrowserLaunch.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/StyleKeywords.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include <wx/dcclient.h>
#include <wx/statbox.h>

#include <algorithm>
#include <cstdlib>

namespace {

// One panel at a time owns the hover cursor, so moving between overlapping panels never
// leaves the hand behind.
bool hoverCursorSet = false;

DesktopLauncher* installedLauncher = nullptr;

wxSize pictureOrGiven(const wxBitmap* picture, const wxSize& size) {
    return picture != nullptr && picture->IsOk() ? picture->GetSize() : size;
}

int clampChannel(int value) { return std::clamp(value, 0, 255); }

}  // namespace

DesktopLauncher& actionLauncher() {
    static ToolkitDesktopLauncher program;
    return installedLauncher != nullptr ? *installedLauncher : program;
}

void setActionLauncher(DesktopLauncher* launcher) { installedLauncher = launcher; }

// ---- panels ----

PanelWidget::PanelWidget(wxWindow* parent, const wxPoint& position, const wxSize& size, const std::string& toolTip,
                         const wxBitmap* picture, wxStockCursor hoverCursor)
    : wxPanel(parent, wxID_ANY, position, pictureOrGiven(picture, size), wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      picture_(picture),
      hoverCursor_(hoverCursor) {
    if (!toolTip.empty()) setToolTipText(this, toolTip);
    Bind(wxEVT_ENTER_WINDOW, &PanelWidget::onEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &PanelWidget::onLeave, this);
    Bind(wxEVT_LEFT_UP, &PanelWidget::onLeftUp, this);
    if (picture_ != nullptr) Bind(wxEVT_PAINT, &PanelWidget::onPaint, this);
}

void PanelWidget::onEnter(wxMouseEvent& event) {
    if (hoverCursor_ != wxCURSOR_NONE && !hoverCursorSet && isClickable()) {
        SetCursor(wxCursor(hoverCursor_));
        hoverCursorSet = true;
    }
    event.Skip();
}

void PanelWidget::onLeave(wxMouseEvent& event) {
    if (hoverCursorSet) {
        SetCursor(wxNullCursor);
        hoverCursorSet = false;
    }
    event.Skip();
}

void PanelWidget::onLeftUp(wxMouseEvent& event) {
    if (isClickable()) onClick();
    event.Skip();
}

void PanelWidget::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (!paintSuppressed_ && picture_ != nullptr && picture_->IsOk()) dc.DrawBitmap(*picture_, 0, 0, true);
}

PanelActionWidget::PanelActionWidget(wxWindow* parent, const wxPoint& position, const wxBitmap* picture,
                                     ZolmarPort* port)
    : PanelWidget(parent, position, wxDefaultSize, {}, picture, wxCURSOR_HAND) {
    if (port != nullptr) writer_ = std::make_unique<PortRegisterWriter>(*port);
}

void PanelActionWidget::setAction(const ActionItem& action) {
    action_ = action;
    const std::string description = action_.getDescription();
    if (!description.empty()) setToolTipText(this, description);
}

void PanelActionWidget::onClick() {
    ShellServices* shell = getShellServices();
    if (shell == nullptr) {
        logPrintf("WARN  action of %s needs the main window\n", action_.getDescription().c_str());
        return;
    }
    action_.click(*shell, actionLauncher(), writer_.get());
}

// ---- group boxes ----

StaticBoxWidget::StaticBoxWidget(wxWindow* parent, const wxPoint& position, const wxSize& size,
                                 const std::string& caption, MorvexSettingsGUIElement* element,
                                 const std::string& condition)
    : element_(element) {
    const CaptionFlags flags(caption);
    std::string names = element != nullptr && !equalsNoCase(element->image, "background") ? element->image : "";
    wxSize boxSize = size;
    if (!names.empty()) {
        const wxBitmap& first = getImageFromList(splitString(names, ";").front());
        if (boxSize.x <= 0) boxSize.x = first.IsOk() ? first.GetWidth() : 0;
        if (boxSize.y <= 0) boxSize.y = first.IsOk() ? first.GetHeight() : 0;
    }
    // Hidden before it is created, so the anchor never covers its parent's drawing.
    wxWindow::Show(false);
    Create(parent, wxID_ANY, position, boxSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    const MorvexSettings& settings = getMorvexSettings();
    for (const MorvexSettingsGUIElement* look :
         {&settings.looks[kLookStaticBox], static_cast<const MorvexSettingsGUIElement*>(element)}) {
        if (look == nullptr) continue;
        if (look->descColour.isSet()) frameColour_ = toWxColour(look->descColour);
        if (look->unitsColour.isSet()) labelColour_ = toWxColour(look->unitsColour);
        if (look->border != 0) frameLines_ = std::max(0, look->border);
    }
    if (!condition.empty() && element != nullptr) {
        expressionIndex_ = getGlobalExpressionItemList().addStatementWithSource(
            condition, element->sourceFile + ":" + std::to_string(element->sourceLine) + ", staticBox");
    }
    designedSize_ = GetSize();
    loadBackground(names);
    if (pictures_.empty() && frameColour_.IsOk()) SetBackgroundColour(frameColour_);
    labelText_ = flags.caption.empty() ? std::string() : TranslateString(flags.caption);
    if (!labelText_.empty() && flags.titled && pictures_.empty()) {
        StaticTextOptions options;
        label_ = createStaticText(parent, labelText_, wxPoint(position.x + inset_ + 7, position.y + 1),
                                  wxSize(20, parent->GetCharHeight()), options);
        fitWidgetToText(label_, labelText_);
        if (labelColour_.IsOk()) label_->SetForegroundColour(labelColour_);
        labelOffset_ = label_->GetPosition() - position;
        labelSize_ = label_->GetSize();
    }
    registerWidgetName(caption, this, label_);
    if (flags.hidden) Show(false);
    value_ = pictures_.empty() ? 0 : -1;
    setValue(0);
}

StaticBoxWidget::~StaticBoxWidget() = default;

void StaticBoxWidget::loadBackground(const std::string& names) {
    if (names.empty()) return;
    int32_t value = 0;
    for (const std::string& name : splitString(names, ";")) {
        std::string trimmed = name;
        trimBlanks(trimmed);
        const wxBitmap& picture = getImageFromList(trimmed);
        const ImageItemList* cache = getImageItemList();
        if (picture.IsOk() && cache != nullptr && !cache->isPlaceholder(picture)) pictures_[value] = picture;
        ++value;
    }
}

bool StaticBoxWidget::setValue(int32_t v) {
    if (expressionIndex_ >= 0) v = getGlobalExpressionItemList().evaluateNumber(expressionIndex_, v, true);
    if (pictures_.size() <= 2) v = v != 0 ? 1 : 0;
    if (v != value_) {
        value_ = v;
        applyBackground();
    }
    return true;
}

void StaticBoxWidget::applyBackground() {
    auto found = pictures_.find(value_);
    if (found != pictures_.end()) {
        const wxImage image = found->second.ConvertToImage();
        const int w = std::max(1, int(designedSize_.x * scale_[0] + 0.5f));
        const int h = std::max(1, int(designedSize_.y * scale_[1] + 0.5f));
        scaled_ = wxBitmap(image.Scale(w, h));
    }
    changedSincePaint_ = true;
    refresh(false);
}

bool StaticBoxWidget::Show(bool show) {
    if (show == visible_) return false;
    visible_ = show;
    shown_ = show;
    if (label_ != nullptr) label_->Show(show);
    changedSincePaint_ = true;
    refresh(true);
    return true;
}

void StaticBoxWidget::setScale(const float factors[2]) {
    scale_[0] = factors[0];
    scale_[1] = factors[1];
    applyBackground();
}

void StaticBoxWidget::rescale(const float factors[2]) {
    changedSincePaint_ = true;
    if (pictures_.count(value_) != 0) setScale(factors);
    if (label_ != nullptr) {
        fitWidgetToText(label_, labelText_);
        labelOffset_ = label_->GetPosition() - GetPosition();
        labelSize_ = label_->GetSize();
    }
}

void StaticBoxWidget::refresh(bool eraseBackground) {
    if (GetParent() != nullptr) GetParent()->RefreshRect(GetRect(), eraseBackground);
    if (label_ != nullptr) label_->Refresh(eraseBackground);
}

void StaticBoxWidget::moveParts() {
    if (label_ != nullptr) label_->Move(GetPosition() + labelOffset_);
}

void StaticBoxWidget::paint(wxDC& dc) {
    if (!visible_) return;
    ++paints_;
    const int32_t atLeast = getMorvexSettings().refreshChildrenPaintedStaticBox;
    const wxRect box = GetRect();
    auto found = pictures_.find(value_);
    const bool raise = changedSincePaint_ && element_ != nullptr;
    changedSincePaint_ = false;
    if (found != pictures_.end()) {
        dc.DrawBitmap(scaled_.IsOk() ? scaled_ : found->second, box.x, box.y, true);
        if (raise) element_->refreshCountdown = std::max(element_->refreshCountdown, atLeast);
        return;
    }
    if (raise) element_->refreshCountdown = std::max(element_->refreshCountdown, atLeast + 1);
    // A box without pictures that has a frame colour is filled with it.
    if (frameColour_.IsOk()) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(frameColour_));
        dc.DrawRectangle(box);
    }
    drawFrame(dc, box);
}

// An etched frame: an outer line and, inside it, a lighter one, corners cut, with a gap in
// the top edge where the label stands.
void StaticBoxWidget::drawFrame(wxDC& dc, const wxRect& box) {
    if (label_ != nullptr) {
        labelOffset_ = label_->GetPosition() - box.GetPosition();
        labelSize_ = label_->GetSize();
    }
    const int left = box.x + inset_;
    const int top = box.y + (label_ != nullptr ? labelOffset_.y + labelSize_.y / 2 : inset_);
    const int width = box.width - 2 * inset_;
    const int height = box.y + box.height - inset_ - top;
    const int gapStart = label_ != nullptr ? box.x + labelOffset_.x - 3 : -1;
    const int gapEnd = label_ != nullptr ? gapStart + labelSize_.x + 4 : -1;
    auto frame = [&](int x, int y, int w, int h, int cut, const wxColour& colour) {
        dc.SetPen(wxPen(colour, 1));
        const int r = x + w - 1, b = y + h - 1;
        const int topFrom = label_ != nullptr ? std::clamp(gapEnd, x + cut, r - cut) : x + cut;
        const int topTo = label_ != nullptr ? std::clamp(gapStart, x + cut, r - cut) : r - cut;
        dc.DrawLine(topFrom, y, r - cut, y);
        dc.DrawLine(r - cut, y, r, y + cut);
        dc.DrawLine(r, y + cut, r, b - cut);
        dc.DrawLine(r, b - cut, r - cut, b);
        dc.DrawLine(r - cut, b, x + cut, b);
        dc.DrawLine(x + cut, b, x, b - cut);
        dc.DrawLine(x, b - cut, x, y + cut);
        dc.DrawLine(x, y + cut, x + cut, y);
        dc.DrawLine(x + cut, y, topTo, y);
    };
    if (frameLines_ > 0 && width > 0 && height > 0) {
        frame(left, top, width, height, 2, frameColour_.IsOk() ? frameColour_ : wxColour(213, 223, 229));
    }
    if (frameLines_ >= 2 && width >= 4 && height >= 4) {
        const wxColour inner = frameColour_.IsOk() ? wxColour(clampChannel(frameColour_.Red() + 64),
                                                              clampChannel(frameColour_.Green() + 64),
                                                              clampChannel(frameColour_.Blue() + 64))
                                                   : *wxWHITE;
        frame(left + 1, top + 1, width - 2, height - 2, 1, inner);
    }
}

void paintGroupBoxes(wxDC& dc, wxWindow* parent) {
    for (wxWindow* child : parent->GetChildren()) {
        if (auto* box = dynamic_cast<StaticBoxWidget*>(child)) box->paint(dc);
    }
}

void bindGroupBoxPainting(wxWindow* parent) {
    parent->Bind(wxEVT_PAINT, [parent](wxPaintEvent&) {
        wxPaintDC dc(parent);
        paintGroupBoxes(dc, parent);
    });
}

StaticBoxWidget* createStaticBoxWidget(wxWindow* window) {
    if (window == nullptr) return nullptr;
    auto* box = new StaticBoxWidget(window->GetParent(), window->GetPosition(), window->GetSize(), "", nullptr);
    box->refresh(true);
    window->Hide();
    return box;
}

// ---- scrolling text ----

ScrollingTextWidget::ScrollingTextWidget(wxWindow* parent, wxWindowID id, const std::string& initial,
                                         const wxPoint& position, const wxSize& size, long style,
                                         const std::string& name)
    : wxTextCtrl(parent, id, wxEmptyString, position, size,
                 parseStyleModifiers(getMorvexSettings().looks[kLookTextBox].style, style | wxTE_MULTILINE),
                 wxDefaultValidator, toWxString(name)) {
    applyLook(getMorvexSettings().looks[kLookTextBox], this, true);
    setText(initial, true);
    Bind(wxEVT_LEFT_UP, &ScrollingTextWidget::onLeftUp, this);
}

void ScrollingTextWidget::setText(const std::string& text, bool force, const ScrollRequest& scroll) {
    if (!force && skipRepeats && text == lastText_) return;
    lastText_ = text;
    const int32_t height = lineHeight();
    const int32_t target =
        scrollTarget(scroll, height, scrollPixels(), GetClientSize().GetHeight(), keepScrollPosition);
    ChangeValue(toWxString(text));
    lines_ = int32_t(std::count(text.begin(), text.end(), '\n'));
    trimLines();
    if (height < 1) return;
    // GTK lays a new text out, and moves its view, when it is idle: the scroll waits for that.
    // The top too is scrolled to, so that it comes after a scroll still waiting from an
    // earlier replacement.
    CallAfter([this, target, height] { scrollTo(target, height); });
}

void ScrollingTextWidget::scrollTo(int32_t target, int32_t height) {
    const int32_t lines = linesToScroll(target, scrollPixels(), height);
    if (lines != 0 && !ScrollLines(lines)) ++getWidgetHelperStatics().anomalies;
    // The toolkit's line step need not be the font's height: the position is set exactly.
    // The cursor goes to that line too, or GTK would later scroll its cursor back into view.
    const int32_t position = (target + height - 1) / height * height;
    const long cursor = XYToPosition(0, position / height);
    if (cursor >= 0) SetInsertionPoint(cursor);
    SetScrollPos(wxVERTICAL, position);
}

int32_t ScrollingTextWidget::scrollPixels() const { return GetScrollPos(wxVERTICAL); }

int32_t ScrollingTextWidget::lineHeight() const {
    const wxFont font = GetFont();
    return font.IsOk() ? std::abs(font.GetPixelSize().GetHeight()) : 0;
}

void ScrollingTextWidget::onLeftUp(wxMouseEvent& event) {
    lastClick_ = event.GetPosition();
    lastHitTest_ = int32_t(HitTest(lastClick_, &lastHitColumn_, &lastHitRow_));
    event.Skip();
}

void ScrollingTextWidget::appendText(const std::string& text, bool reapplyLook) {
    if (reapplyLook) {
        const MorvexSettingsGUIElement& look = getMorvexSettings().looks[kLookTextBox];
        setWindowColour(look.colourText, this, false);
        setWindowColour(look.colourBack, this, true);
    }
    // A view the user scrolled away from the newest lines stays where it is; a view at the end
    // (or one that keeps no place) follows the new text.
    const bool followEnd = !keepScrollPosition || viewAtEnd();
    // Only the new text goes to the control; the whole content is never rebuilt per line.
    // It is written at the end by selecting there: placing the cursor as the insertion point
    // would scroll it into view. A cursor elsewhere goes back to where the user left it; one
    // at the end moves on with the text.
    long selectionFrom = 0, selectionTo = 0;
    GetSelection(&selectionFrom, &selectionTo);
    const long end = GetLastPosition();
    const bool cursorAtEnd = selectionFrom == end && selectionTo == end;
    SetSelection(end, end);
    WriteText(toWxString(text));
    lines_ += int32_t(std::count(text.begin(), text.end(), '\n'));
    const long dropped = trimLines();
    if (!cursorAtEnd)
        SetSelection(std::max(selectionFrom - dropped, 0L), std::max(selectionTo - dropped, 0L));
    // GTK scrolls on its next layout, to wherever the cursor is then: appends that come
    // before that layout (a burst of output) carry the cursor, and so the view, to the end.
    if (followEnd) SetInsertionPointEnd();
}

// True when the view shows the last line or so (GTK's lines are a little higher than the
// font, and it leaves a margin below the last one).
bool ScrollingTextWidget::viewAtEnd() const {
    const int32_t slack = std::max(2 * lineHeight(), 1);
    return GetScrollPos(wxVERTICAL) + GetScrollThumb(wxVERTICAL) + slack >= GetScrollRange(wxVERTICAL);
}

// Drops the oldest lines beyond maxLines, in one edit; answers how many characters went.
long ScrollingTextWidget::trimLines() {
    if (maxLines <= 0 || lines_ <= maxLines) return 0;
    const int32_t drop = lines_ - maxLines;
    const long endOfDropped = XYToPosition(0, drop);
    lines_ = maxLines;
    if (endOfDropped <= 0) return 0;
    Remove(0, endOfDropped);
    return endOfDropped;
}

void ScrollingTextWidget::postScrollingText(ScrollingTextWidget* control, const std::string& text, bool reapplyLook) {
    control->handOff_.post([control, text, reapplyLook] { control->appendText(text, reapplyLook); });
}
