#pragma once
// Lines and ellipses between the controls of a page ("line", "ellipse"). GTK has no
// transparent child windows, so the shapes are no windows: the page itself paints them (its
// ShapeLayer, made on the first shape), beneath its controls. The geometry is ShapeGeometry's.

#include "widgets/ShapeGeometry.h"
#include "widgets/WidgetMixins.h"

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/pen.h>
#include <wx/window.h>

#include <memory>
#include <optional>
#include <vector>

class MorvexSettingsGUIElement;

// One drawn shape of a page; scaling moves it with the page.
class GraphicPrimitive : public SetScaleItem {
public:
    virtual ~GraphicPrimitive() = default;
    virtual void paint(wxDC& dc) const = 0;
    // Where the shape paints, on the page.
    virtual wxRect area() const = 0;

protected:
    GraphicPrimitive(wxWindow* page, const MorvexSettingsGUIElement& element);
    void repaintPage() const;

    wxWindow* page_;
    wxPen pen_;
    int32_t lineWidth_;
};

class LineWidget : public GraphicPrimitive {
public:
    LineWidget(wxWindow* page, const MorvexSettingsGUIElement& element);
    void paint(wxDC& dc) const override;
    wxRect area() const override;
    void setScale(const float factors[2]) override;
    const LineGeometry& geometry() const { return designed_; }

private:
    LineGeometry designed_;
    LineGeometry scaled_;
};

class EllipseWidget : public GraphicPrimitive {
public:
    EllipseWidget(wxWindow* page, const MorvexSettingsGUIElement& element);
    void paint(wxDC& dc) const override;
    wxRect area() const override;
    void setScale(const float factors[2]) override;
    bool filled() const { return brush_.has_value(); }

private:
    wxPoint position_;
    wxSize designed_;
    ShapeRect rect_;
    std::optional<wxBrush> brush_;
};

// The shapes of one page: painted by the page's paint event, owned until the page goes.
class ShapeLayer {
public:
    static ShapeLayer& of(wxWindow* page);
    // The page's layer, or none when it has no shapes. A page that paints itself paints its
    // layer in its own paint handler (its handler runs instead of the layer's).
    static const ShapeLayer* find(const wxWindow* page);
    void add(std::unique_ptr<GraphicPrimitive> shape);
    void paint(wxDC& dc) const;
    size_t size() const { return shapes_.size(); }

private:
    explicit ShapeLayer(wxWindow* page);
    void onPaint(wxPaintEvent& event);

    wxWindow* page_;
    std::vector<std::unique_ptr<GraphicPrimitive>> shapes_;
};

// The shape of a "line" or "ellipse" element on `page` (null for another kind).
GraphicPrimitive* createGraphicPrimitive(wxWindow* page, const MorvexSettingsGUIElement& element);
