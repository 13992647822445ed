#pragma once
// What the oscilloscope canvas asks of the page that owns it: the view to overlay (colours,
// zoom, markers, trigger lines), and the operations its clicks and moves trigger. The page
// implements it; none of these calls may open a message box, since the canvas calls them
// from its paint and mouse handlers.

#include "scope/ScopeMarkers.h"
#include "scope/ScopeView.h"
#include "scope/TraceGeometry.h"

class CanvasHost {
public:
    virtual ~CanvasHost() = default;
    virtual const ScopeView& canvasView() const = 0;
    virtual const ScopeMarkers& canvasMarkers() const = 0;
    // Where the trigger lines lie now; not valid when there are none.
    virtual TriggerGeometry canvasTrigger() const = 0;
    virtual void setLeftMarker(ScopePoint crosshair) = 0;
    virtual void setRightMarker(ScopePoint crosshair) = 0;
    virtual void toggleHold(ScopePoint mouse) = 0;
    virtual void updateReadouts(ScopePoint crosshair) = 0;
    // The view was scrolled or a drag ended (called later, from the event queue).
    virtual void canvasScrolled() = 0;
    // Called at the start of every paint with the part of the bitmap it copies: the host
    // brings that part of the picture up to date (it draws only when something changed
    // since or the part was not drawn yet, so a page that is never shown never draws).
    virtual void renderPending(const BitmapArea& /*needed*/) {}
};
