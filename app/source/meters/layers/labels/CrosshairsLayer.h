#pragma once

#include "foundation/observation/ZEPUserDefaults.h"
#include "ui/layers/ZEPLayer.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>

#include <memory>

class CrosshairsLayerDelegate;
class CrosshairsPopoverViewController;
class QEvent;
class QInputEvent;
class QMouseEvent;
class ZEPLayerView;

/*
    Crosshairs over a graph-type meter display while the left mouse button
    is down: two thin lines through the pointer and a readout next to it
    (texts from the CrosshairsLayerDelegate). Holding Option (Alt) while
    dragging fixes the press point as a base: a second readout shows the
    base point's values, the first the differences, and a line joins the
    two points. Delta display turns on only once the pointer has left the
    press point.

    The meter's view controller sets the view and the delegate, adds the
    layer over its display (keeping its frame equal to the display's) and
    forwards its view's mouse and modifier events unchanged. Readouts are
    tool-tip windows that never take focus; a change of the user default
    "tipSize" releases them so the next press builds them in the new size.
    The layer is hidden except while tracking. Main thread only.
*/
class CrosshairsLayer : public ZEPLayer
{
public:
    CrosshairsLayer();
    ~CrosshairsLayer() override;

    // The view whose coordinates events are given in; not owned.
    ZEPLayerView *view() const noexcept { return view_; }
    void setView(ZEPLayerView *view) noexcept { view_ = view; }
    // Not owned.
    CrosshairsLayerDelegate *crosshairsDelegate() const noexcept { return delegate_; }
    void setCrosshairsDelegate(CrosshairsLayerDelegate *delegate) noexcept { delegate_ = delegate; }

    // Events forwarded from the view.
    void mouseDown(const QMouseEvent &event);
    void mouseDragged(const QMouseEvent &event);
    void mouseUp(const QMouseEvent &event);
    // A change of the modifier keys; ignored while the layer is hidden.
    void flagsChanged(const QInputEvent &event);
    // Forwards one of the view's events to the operation above that takes
    // it (left button only, a move only while tracking); true when it was a
    // mouse event so taken. The pointer leaving the view with no button
    // down ends tracking whose release went elsewhere.
    bool takeViewEvent(const QEvent &event);

    QPointF basePoint() const noexcept { return basePoint_; }
    QPointF currentPoint() const noexcept { return currentPoint_; }
    bool showDelta() const noexcept { return showDelta_; }
    // Turns the base readout and drawing on or off; on is taken as off
    // while the pointer is still at the base point.
    void setShowDelta(bool showDelta);
    // Fills the pointer readout's value texts.
    void updateTexts();

    // "CrosshairsPopoverViewController-" and the current "tipSize".
    static QString nibName();

    CrosshairsPopoverViewController *currentPointPopover() const noexcept { return currentPointPopover_.get(); }
    CrosshairsPopoverViewController *basePointPopover() const noexcept { return basePointPopover_.get(); }

    // The two lines through `point` across `bounds`, `lineWidth` wide, on
    // pixel centres (truncated coordinates plus half the width); a line at
    // the far edge moves in by one width so it stays visible.
    struct Lines
    {
        QLineF horizontal;
        QLineF vertical;
    };
    static Lines linesThrough(QPointF point, const QRectF &bounds, float lineWidth) noexcept;

protected:
    void draw(QPainter &painter) override;

private:
    QPointF layerPoint(const QMouseEvent &event) const;
    QRect anchorInView(QPointF layerPoint) const;
    // Hides the lines and closes the readouts.
    void endTracking();
    void showPopover(std::unique_ptr<CrosshairsPopoverViewController> &popover, QPointF point);
    void fillUnits(CrosshairsPopoverViewController &popover) const;
    void releasePopovers();

    ZEPLayerView *view_ = nullptr;
    CrosshairsLayerDelegate *delegate_ = nullptr;
    QPointF basePoint_;
    QPointF currentPoint_;
    bool showDelta_ = false;
    std::unique_ptr<CrosshairsPopoverViewController> currentPointPopover_;
    std::unique_ptr<CrosshairsPopoverViewController> basePointPopover_;
    ZEPUserDefaults::ObserverToken tipSizeObserver_ = 0;
};
