/*
 * Turns line and ellipse elements into drawings on the page's own window. createGraphicPrimitive
 * builds a shape and hands it to the page's ShapeLayer, which is looked up by window pointer in a
 * static map and draws its shapes in the order they were added. Scaling recomputes a shape's
 * geometry and only invalidates the page; the drawing follows with the next paint event. When the
 * page is destroyed, its layer leaves the map and deletes itself along with its shapes.
 */
#include "widgets/wx/Shapes.h"

#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/StyleKeywords.h"

#include <wx/dcclient.h>

#include <map>

namespace {

int32_t given(int32_t value) { return value == ElementGeometry::kNotGiven ? 0 : value; }

std::map<wxWindow*, ShapeLayer*>& layers() {
    static std::map<wxWindow*, ShapeLayer*> map;
    return map;
}

}  // namespace

GraphicPrimitive::GraphicPrimitive(wxWindow* page, const MorvexSettingsGUIElement& element)
    : page_(page), lineWidth_(shapeLineWidth(element.border)) {
    const wxColour colour = element.colourText.isSet() ? toWxColour(element.colourText) : page->GetForegroundColour();
    const long style = element.style.empty() ? long(wxPENSTYLE_SOLID) : parseStyleModifiers(element.style, wxPENSTYLE_SOLID);
    pen_ = wxPen(colour, lineWidth_, wxPenStyle(style));
}

// The margin takes in the part of the stroke that falls outside the area: with a line width of 2,
// each side grows by 3 pixels.
void GraphicPrimitive::repaintPage() const { page_->RefreshRect(area().Inflate(lineWidth_ + 1)); }

LineWidget::LineWidget(wxWindow* page, const MorvexSettingsGUIElement& element)
    : GraphicPrimitive(page, element),
      designed_(LineGeometry::of(given(element.geometry.x), given(element.geometry.y), given(element.geometry.w),
                                 given(element.geometry.h), element.border)),
      scaled_(designed_) {}

wxRect LineWidget::area() const {
    return wxRect(scaled_.panel.x, scaled_.panel.y, scaled_.panel.width, scaled_.panel.height);
}

void LineWidget::paint(wxDC& dc) const {
    dc.SetPen(pen_);
    dc.DrawLine(scaled_.panel.x + scaled_.x1, scaled_.panel.y + scaled_.y1, scaled_.panel.x + scaled_.x2,
                scaled_.panel.y + scaled_.y2);
}

void LineWidget::setScale(const float factors[2]) {
    // Invalidates the old place while scaled_ still holds it; the call at the end covers the new
    // one. Without this one the old line could stay on screen.
    repaintPage();
    scaled_ = designed_.scaled(factors[0], factors[1]);
    // Computed from the designed values, so rounding doesn't build up over repeated calls. The
    // cast drops the fraction: 15 at factor 1.5 gives 22.
    scaled_.panel.x = int32_t(designed_.panel.x * double(factors[0]));
    scaled_.panel.y = int32_t(designed_.panel.y * double(factors[1]));
    scaled_.panel.width = int32_t(designed_.panel.width * double(factors[0]));
    scaled_.panel.height = int32_t(designed_.panel.height * double(factors[1]));
    repaintPage();
}

EllipseWidget::EllipseWidget(wxWindow* page, const MorvexSettingsGUIElement& element)
    : GraphicPrimitive(page, element),
      position_(given(element.geometry.x), given(element.geometry.y)),
      designed_(given(element.geometry.w), given(element.geometry.h)),
      rect_(ellipseRect(designed_.x, designed_.y, element.border, 1.0, 1.0)) {
    if (element.colourBack.isSet() && element.colourBack.alpha != 0) brush_ = wxBrush(toWxColour(element.colourBack));
}

wxRect EllipseWidget::area() const { return wxRect(position_.x + rect_.x, position_.y + rect_.y, rect_.width, rect_.height); }

void EllipseWidget::paint(wxDC& dc) const {
    dc.SetPen(pen_);
    // The DC keeps its brush from one shape to the next, so an unfilled ellipse has to select the
    // transparent one or it would take the previous fill.
    dc.SetBrush(brush_ ? *brush_ : *wxTRANSPARENT_BRUSH);
    dc.DrawEllipse(area());
}

void EllipseWidget::setScale(const float factors[2]) {
    repaintPage();
    rect_ = ellipseRect(designed_.x, designed_.y, lineWidth_, factors[0], factors[1]);
    repaintPage();
}

ShapeLayer::ShapeLayer(wxWindow* page) : page_(page) {
    page_->Bind(wxEVT_PAINT, &ShapeLayer::onPaint, this);
    page_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        event.Skip();
        // Destroy events of child windows propagate up to the page as well; without this test the
        // first child to go would take the layer with it.
        if (event.GetEventObject() != page_) return;
        // Erased before the delete, since a later window could get the same address and would then
        // find a dead layer.
        layers().erase(page_);
        delete this;
    });
}

ShapeLayer& ShapeLayer::of(wxWindow* page) {
    auto it = layers().find(page);
    if (it != layers().end()) return *it->second;
    auto* layer = new ShapeLayer(page);
    layers()[page] = layer;
    return *layer;
}

const ShapeLayer* ShapeLayer::find(const wxWindow* page) {
    auto it = layers().find(const_cast<wxWindow*>(page));
    return it != layers().end() ? it->second : nullptr;
}

void ShapeLayer::add(std::unique_ptr<GraphicPrimitive> shape) {
    page_->RefreshRect(shape->area());
    shapes_.push_back(std::move(shape));
}

void ShapeLayer::paint(wxDC& dc) const {
    for (const auto& shape : shapes_) shape->paint(dc);
}

void ShapeLayer::onPaint(wxPaintEvent&) {
    wxPaintDC dc(page_);
    paint(dc);
}

GraphicPrimitive* createGraphicPrimitive(wxWindow* page, const MorvexSettingsGUIElement& element) {
    std::unique_ptr<GraphicPrimitive> shape;
    if (element.kind == kKindLine) shape = std::make_unique<LineWidget>(page, element);
    else if (element.kind == kKindEllipse) shape = std::make_unique<EllipseWidget>(page, element);
    else return nullptr;
    // Taken before the move empties shape. The caller gets a pointer it doesn't own, valid until
    // the page is destroyed.
    GraphicPrimitive* created = shape.get();
    ShapeLayer::of(page).add(std::move(shape));
    return created;
}
