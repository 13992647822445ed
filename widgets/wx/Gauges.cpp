/*
 * Paints a bar for a value against a full scale, as a plain gauge, a gauge with a percentage mark,
 * and a gauge fed by a register. A reading goes from refreshFromRegister through postValue, which
 * applies the optional expression and posts the result to the window; there setValue turns it into
 * pixel ends and asks for a repaint if needed. rescale, setRange and setMark set pending_, which
 * forces the next value through even if its pixels are the same. While pending_ is set or the
 * range is 0, paint draws background where the bar would be.
 */
#include "widgets/wx/Gauges.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/BitSelection.h"
#include "widgets/WidgetLists.h"
#include "widgets/WidgetRegisterIO.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/ControlPlacement.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/RegisterFields.h"

#include <wx/dcbuffer.h>

#include <algorithm>
#include <cmath>

namespace {

const MorvexSettingsGUIElement& gaugeLook() { return getMorvexSettings().looks[kLookGauge]; }

wxColour lookColour(const Colour& own, const Colour& look) { return toWxColour(own.isSet() ? own : look); }

bool drawable(const wxColour& colour) { return colour.IsOk() && colour.Alpha() != 0; }

// A colour that is neither opaque nor invisible is drawn through a one-pixel picture so that
// it blends with what lies below.
std::unique_ptr<wxBitmap> blendBitmap(const wxColour& colour) {
    // Null makes fillAxisPart draw with the plain brush; invisible colours are left out there as
    // well.
    if (!colour.IsOk() || colour.Alpha() == 0 || colour.Alpha() == 255) return nullptr;
    return bitmapFromColour(Colour::rgb(colour.Red(), colour.Green(), colour.Blue(), colour.Alpha()));
}

}  // namespace

GaugeWidget::GaugeWidget(wxWindow* parent, int32_t range, const wxPoint& position, const wxSize& size, bool horizontal,
                         const MorvexSettingsGUIElement* element)
    : range_(range), horizontal_(horizontal) {
    Create(parent, wxID_ANY, position, size, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    // wxAutoBufferedPaintDC needs this style. The system then erases nothing, so onPaint has to
    // clear the whole window itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    static const MorvexSettingsGUIElement none;
    const MorvexSettingsGUIElement& own = element != nullptr ? *element : none;
    barColour_ = lookColour(own.colourText, gaugeLook().colourText);
    backColour_ = lookColour(own.colourBack, gaugeLook().colourBack);
    // Only the address is kept, so the picture must stay in the image list as long as the gauge
    // lives. Unlike the colours, pictures have no fallback in the look.
    if (!own.imageOff.empty()) lower_ = &getImageFromList(own.imageOff);
    if (!own.image.empty()) upper_ = &getImageFromList(own.image);
    barBlend_ = blendBitmap(barColour_);
    backBlend_ = blendBitmap(backColour_);
    Bind(wxEVT_PAINT, &GaugeWidget::onPaint, this);
}

GaugeWidget::Geometry GaugeWidget::geometry() const {
    Geometry g;
    const wxSize client = GetClientSize();
    const int f = layout_.frameWidth;
    // The bar is the frame shrunk by the frame width on each side. With a client width of 200,
    // leftInset 2, widthAdjust -2 and frameWidth 1, the frame starts at 2 and is 196 wide; the bar
    // starts at 3 and is 194 wide.
    g.frame = wxRect(layout_.leftInset, layout_.topInset, client.x + layout_.widthAdjust - layout_.leftInset,
                     client.y + layout_.heightAdjust - layout_.topInset);
    g.bar = wxRect(g.frame.x + f, g.frame.y + f, g.frame.width - 2 * f, g.frame.height - 2 * f);
    g.axisStart = horizontal_ ? g.bar.x : g.bar.y;
    g.axisLength = horizontal_ ? g.bar.width : g.bar.height;
    return g;
}

bool GaugeWidget::computeBar(int32_t value, bool force) {
    if (range_ == 0) return false;
    // Stored even when the pixels stay the same, because rescale computes the bar again from it.
    value_ = value;
    const Geometry g = geometry();
    const std::optional<GaugeSpan> span = gaugeSpan(value, range_, g.axisStart, g.axisLength, layout_);
    if (!span) return false;
    if (!force && span->from == barFrom_ && span->to == barTo_) return false;
    barFrom_ = span->from;
    barTo_ = span->to;
    return true;
}

void GaugeWidget::repaint(bool updateNow) {
    ++repaints_;
    Refresh(true);
    if (updateNow) Update();
}

void GaugeWidget::setValue(int32_t value, bool updateNow) {
    if (range_ != 0) {
        // A drawn gauge ignores an equal value; a waiting one passes force, so it is drawn even
        // where the ends match the old ones. When computeBar finds no span, pending_ is left alone
        // and the gauge goes on waiting.
        if ((pending_ == 0 && value == value_) || !computeBar(value, pending_ != 0)) return;
        const bool wasPending = pending_ != 0;
        pending_ = 0;
        repaint(wasPending || updateNow);
        return;
    }
    // Without a full scale there is no bar: one repaint shows the empty gauge, paint sets pending_
    // to 2, and later values stop here.
    if (pending_ == 2) return;
    pending_ = 1;
    repaint(true);
}

void GaugeWidget::setRange(int32_t range) {
    if (range == range_) return;
    range_ = range;
    // Nothing is repainted here; the next setValue, even with an equal value, computes the bar for
    // the new range and draws it.
    pending_ = 1;
}

void GaugeWidget::rescale(const float[2]) {
    // The stored ends are pixels of the old size, so the same value must be converted again.
    pending_ = 1;
    setValue(value_, false);
}

void GaugeWidget::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    paint(dc);
}

void GaugeWidget::fillAxisPart(wxDC& dc, const Geometry& g, int32_t from, int32_t to, const wxColour& colour,
                               const wxBitmap* blend) {
    // An empty part has from > to, such as the background before a bar that begins at the axis
    // start.
    if (from > to || !drawable(colour)) return;
    const int32_t axisEnd = g.axisStart + g.axisLength - 1;
    if (horizontal_) {
        if (blend != nullptr) {
            tileBitmap(dc, from, g.bar.y, to, g.bar.y + g.bar.height - 1, blend, false);
            return;
        }
        dc.DrawRectangle(from, g.bar.y, to - from + 1, g.bar.height);
        return;
    }
    // Vertical bars grow upward: axis pixel p is drawn at row start + end - p.
    const int32_t top = g.axisStart + axisEnd - to;
    // With axisStart 10 and axisLength 100, axisEnd is 109; the part 10 to 29 gets top 90 and
    // height 20, so it fills the lowest rows, 90 to 109.
    dc.DrawRectangle(g.bar.x, top, g.bar.width, to - from + 1);
}

void GaugeWidget::paint(wxDC& dc) {
    const Geometry g = geometry();
    if (lower_ != nullptr && lower_->IsOk()) dc.DrawBitmap(*lower_, 0, 0, true);
    if (layout_.frameWidth != 0) {
        dc.SetPen(*wxLIGHT_GREY_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(g.frame);
    }
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (pending_ != 0 || range_ == 0) {
        // Records that the empty gauge is on screen, which lets setValue skip further repaints
        // while the range is 0.
        pending_ = 2;
        if (drawable(backColour_)) {
            dc.SetBrush(wxBrush(backColour_));
            dc.DrawRectangle(g.bar);
        }
    } else {
        const int32_t axisEnd = g.axisStart + g.axisLength - 1;
        // fillAxisPart draws with the current brush when there is no blend picture, so the brush
        // is set before each part. For an axis of 3 to 196 and a bar of 3 to 99, the first part is
        // empty and the last runs from 100 to 196.
        dc.SetBrush(wxBrush(backColour_));
        fillAxisPart(dc, g, g.axisStart, barFrom_ - 1, backColour_, backBlend_.get());
        dc.SetBrush(wxBrush(barColour_));
        fillAxisPart(dc, g, barFrom_, barTo_, barColour_, barBlend_.get());
        dc.SetBrush(wxBrush(backColour_));
        fillAxisPart(dc, g, barTo_ + 1, axisEnd, backColour_, backBlend_.get());
    }
    if (upper_ != nullptr && upper_->IsOk()) dc.DrawBitmap(*upper_, 0, 0, true);
}

GaugeWithBar::GaugeWithBar(wxWindow* parent, int32_t range, double mark, const wxPoint& position, const wxSize& size,
                           bool horizontal, const MorvexSettingsGUIElement* element)
    : GaugeWidget(parent, range, position, size, horizontal, element), mark_(std::min(mark, 100.0)) {
    const Colour& own = element != nullptr ? element->descColour : Colour();
    markColour_ = lookColour(own, gaugeLook().descColour);
}

void GaugeWithBar::setMark(double mark) {
    // Capped before the comparison, so going from 120 to 150 is no change and causes no repaint.
    mark = std::min(mark, 100.0);
    if (mark == mark_) return;
    mark_ = mark;
    pending_ = 1;
    repaint(true);
}

// The mark is drawn after the base class has finished, so it lies over the bar and the upper
// picture, and it also shows on an empty gauge.
void GaugeWithBar::paint(wxDC& dc) {
    GaugeWidget::paint(dc);
    const Geometry g = geometry();
    const std::optional<int32_t> offset = gaugeMarkOffset(mark_, g.axisLength);
    if (!offset) return;
    dc.SetPen(wxPen(markColour_.IsOk() ? markColour_ : *wxRED, 1, wxPENSTYLE_SOLID));
    if (horizontal()) {
        const int x = g.bar.x + *offset;
        dc.DrawLine(x, g.bar.y, x, g.bar.y + g.bar.height);
        dc.DrawLine(x - 1, g.bar.y, x - 1, g.bar.y + g.bar.height);
    } else {
        // The offset counts from the bottom: with bar.y 10, height 100 and offset 80, the mark
        // covers rows 30 and 29.
        const int y = g.bar.y + g.bar.height - *offset;
        dc.DrawLine(g.bar.x, y, g.bar.x + g.bar.width, y);
        dc.DrawLine(g.bar.x, y - 1, g.bar.x + g.bar.width, y - 1);
    }
}

namespace {

ImmmediateOrVariableInt fullScaleOf(const MorvexSettingsGUIElement& element) {
    ImmmediateOrVariableInt holder;
    holder.init(element.percent100);
    return holder;
}

ImmmediateOrVariableDouble markOf(const MorvexSettingsGUIElement& element) {
    ImmmediateOrVariableDouble holder;
    holder.init(element.floatdivisor);
    return holder;
}

}  // namespace

// The base class is built before fullScale_ and markPercent_ exist, so its arguments come from
// temporary holders. The direction passed as true is provisional and is replaced once the size is
// settled.
ReadOnlyGauge::ReadOnlyGauge(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element, WidgetLists* lists)
    : ElementChanger(controlRequest(element)),
      GaugeWithBar(parent, fullScaleOf(element).get(), markOf(element).get(), wxDefaultPosition, wxDefaultSize, true,
                   &element),
      WidgetCommonRegid(firstRegid(element)),
      port_(port),
      fullScale_(fullScaleOf(element)),
      markPercent_(markOf(element)),
      postedRange_(range()),
      postedMark_(mark()) {
    applyElement();
    SetSize(wxRect(settledPosition(*this), settledSize(*this)));
    setHorizontal(gaugeIsHorizontal(w, h));
    if (element.bitField) bits_ = *element.bitField;
    setLayout(parseGaugeLayout(element.format));
    if (!element.condition.empty())
        expressionIndex = getGlobalExpressionItemList().addStatementWithSource(
            element.condition, element.sourceLocation() + ", gauge");
    if (lists != nullptr) lists->gauges.push_back(this);
    if (designedZero(*this)) {
        killWidget();
    } else {
        // Named and dressed like a read-only field of the same register: its tool tip and
        // the description and unit labels beside the bar.
        const RegisterTexts texts = fieldTexts(element);
        if (!texts.toolTip.empty()) setToolTipText(this, texts.toolTip);
        labels_ = createFieldLabels(parent, ElementChanger::layout, GetRect(), texts);
    }
    WidgetListsLogFiles::dumpCreatedWidget(element, kKindGauge, settledGeometry(*this));
}

bool ReadOnlyGauge::refreshFromRegister() {
    if (isKilled()) return true;
    // The stamp is taken before the read, so that it covers the whole time in which the reading
    // may go out of date.
    const ReadingStamp stamp = binding_.start();
    int32_t value = 0;
    uint32_t raw = 0;
    if (!readRegisterBits(port_, regid_, value, raw, false, bits_ ? &*bits_ : nullptr)) return false;
    // The port widens a 16-bit word as signed: the raw word is the unsigned reading.
    return postValue(value, raw, stamp);
}

bool ReadOnlyGauge::postValue(int32_t value, uint32_t unsignedValue, const std::optional<ReadingStamp>& stamp) {
    if (isKilled()) return true;
    const bool isUnsigned = readsUnsigned(port_, regid_, bits_ ? &*bits_ : nullptr);
    if (expressionIndex >= 0) {
        value = getGlobalExpressionItemList().evaluateNumber(expressionIndex, value, false);
        // After an expression both readings carry its result, so the signed or unsigned choice
        // below no longer matters. Without one, a 16-bit word of all ones shows as 65535 if
        // unsigned and as -1 otherwise.
        unsignedValue = uint32_t(value);
    }
    // A range or mark that follows a shared variable or an expression is read again; the
    // window takes it over on the user-interface thread, before the value posted below.
    const int32_t range = fullScale_.get();
    const double mark = std::min(markPercent_.get(), 100.0);
    if (range != postedRange_.exchange(range) || mark != postedMark_.exchange(mark)) {
        handOff_.post([this, range, mark] {
            setRange(range);
            setMark(mark);
        });
    }
    const int32_t shown = isUnsigned ? int32_t(unsignedValue) : value;
    // The GaugeWidget:: prefix is essential: a plain setValue(shown, false) would pick this
    // class's own overload, with false converted to the unsigned value, and post again instead of
    // drawing.
    handOff_.post([this, shown, stamp] {
        if (!stamp) GaugeWidget::setValue(shown, false);
        else binding_.showIfCurrent(*stamp, [&] { GaugeWidget::setValue(shown, false); });
    });
    return true;
}

ReadOnlyGauge* createGauge(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element, WidgetLists* lists) {
    return new ReadOnlyGauge(parent, port, element, lists);
}
