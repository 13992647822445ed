#pragma once
// Bar gauges: a frame, a background, a bar from the origin to the value (or a marker),
// pictures below and above, and optionally a mark at a fixed percentage. The arithmetic is
// GaugeBar's; the window paints the pixels it names.
//
// Threads: ReadOnlyGauge::refreshFromRegister runs on the refresh worker; it reads through
// the port and posts the value (and a changed range or mark) to the window, which repaints
// only when the bar's pixels changed. Workers never repaint.

#include "widgets/ElementChanger.h"
#include "widgets/GaugeBar.h"
#include "widgets/RegisterBinding.h"
#include "widgets/ValueHolder.h"
#include "widgets/WidgetMixins.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/UiThread.h"

#include "settings/BitField.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/window.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class MorvexSettingsGUIElement;
class WidgetLists;
class ZolmarPort;

class GaugeWidget : public wxWindow, public RefreshOnResize {
public:
    GaugeWidget(wxWindow* parent, int32_t range, const wxPoint& position, const wxSize& size, bool horizontal,
                const MorvexSettingsGUIElement* element);

    // Shows the value; repaints only when the bar's pixels change (or the gauge was
    // waiting to be drawn in full). User-interface thread.
    void setValue(int32_t value, bool updateNow);
    // The bar's pixels for the value; true when they changed (or `force`).
    bool computeBar(int32_t value, bool force);
    void rescale(const float factors[2]) override;

    void setLayout(const GaugeLayout& layout) { layout_ = layout; }
    const GaugeLayout& layout() const { return layout_; }
    // A new full scale: the gauge is drawn empty until the next value.
    void setRange(int32_t range);
    int32_t range() const { return range_; }
    bool horizontal() const { return horizontal_; }
    void setHorizontal(bool horizontal) { horizontal_ = horizontal; }
    int32_t value() const { return value_; }
    GaugeSpan bar() const { return {barFrom_, barTo_}; }
    // How many times the gauge asked to be repainted.
    int32_t repaints() const { return repaints_; }

protected:
    struct Geometry {
        wxRect frame, bar;
        int32_t axisStart = 0, axisLength = 0;
    };
    Geometry geometry() const;
    virtual void paint(wxDC& dc);
    void repaint(bool updateNow);

    wxColour barColour_, backColour_;
    int32_t pending_ = 0;  // 0 drawn with a bar, 1 to be drawn in full, 2 drawn empty

private:
    void onPaint(wxPaintEvent& event);
    void fillAxisPart(wxDC& dc, const Geometry& g, int32_t from, int32_t to, const wxColour& colour,
                      const wxBitmap* blend);

    int32_t value_ = 0;
    int32_t barFrom_ = 0, barTo_ = 0;
    int32_t range_;
    bool horizontal_;
    GaugeLayout layout_;
    std::unique_ptr<wxBitmap> barBlend_, backBlend_;  // colours drawn blended (alpha not 0 or 255)
    const wxBitmap* lower_ = nullptr;                 // "imageOff"
    const wxBitmap* upper_ = nullptr;                 // "image"
    int32_t repaints_ = 0;
};

class GaugeWithBar : public GaugeWidget {
public:
    GaugeWithBar(wxWindow* parent, int32_t range, double mark, const wxPoint& position, const wxSize& size,
                 bool horizontal, const MorvexSettingsGUIElement* element);
    // Percent of the axis (capped at 100; 0: no mark); the gauge is drawn in full again.
    void setMark(double mark);
    double mark() const { return mark_; }

protected:
    void paint(wxDC& dc) override;

private:
    wxColour markColour_;
    double mark_;
};

// A "gauge" element: the bar of a register's value (its bits, through the element's
// "condition" expression when it has one) against the full scale "percent100", with the
// mark at "floatdivisor" percent; both may be numbers, shared variables or expressions.
class ReadOnlyGauge : public ElementChanger, public GaugeWithBar, public WidgetKiller, public ExpressionItemListIndex,
                      public WidgetCommonRegid, public SideLabelled {
public:
    ReadOnlyGauge(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element, WidgetLists* lists = nullptr);

    // Refresh worker (or any thread): reads and posts the value; false when the read failed.
    bool refreshFromRegister() override;
    // A value known without a reading (0 offline): follows the range and mark, then posts it.
    bool setValue(int32_t value, uint32_t unsignedValue) { return postValue(value, unsignedValue, std::nullopt); }
    // The register's description and unit labels beside the bar (none where the layout makes none).
    const FieldLabels& labels() const override { return labels_; }

protected:
    void kill() override { Show(false); }

private:
    // The value of a reading stamped `stamp` is shown only while it is current.
    bool postValue(int32_t value, uint32_t unsignedValue, const std::optional<ReadingStamp>& stamp);

    ZolmarPort& port_;
    FieldLabels labels_;
    WindowHandOff handOff_{this};
    RegisterBinding binding_{handOff_, [this] { return regidList(regid_); }};
    std::optional<BitField> bits_;
    ImmmediateOrVariableInt fullScale_;
    ImmmediateOrVariableDouble markPercent_;
    // What the worker last posted, so that it posts a range or mark only when it changed.
    std::atomic<int32_t> postedRange_;
    std::atomic<double> postedMark_;
};

// The gauge of a "gauge" element on `parent`; `lists` (may be none) lists it.
ReadOnlyGauge* createGauge(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element,
                           WidgetLists* lists = nullptr);
