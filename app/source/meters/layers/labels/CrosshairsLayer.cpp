/*
 * Tracks a left-button drag over a meter view and shows it as crossing lines with up to two
 * readout windows. View events enter through `takeViewEvent`, which passes them to the press,
 * drag, release and modifier handlers; these turn the pointer position into layer coordinates, ask
 * the delegate for texts and mark the layer for drawing. Whether the layer is hidden doubles as
 * the tracking state, so a press must unhide it before moves or releases are taken. The readouts
 * are built on first use and closed, not destroyed, when tracking ends.
 */
#include "meters/layers/labels/CrosshairsLayer.h"

#include "meters/settings/DefaultsKey.h"

#include "meters/layers/labels/CrosshairsLayerDelegate.h"
#include "meters/layers/labels/CrosshairsPopoverViewController.h"
#include "ui/application/ZEPEventExtension.h"
#include "ui/layers/ZEPLayerGeometry.h"
#include "ui/layers/ZEPLayerView.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QColor lineColor = QColor::fromRgbF(0.29f, 1, 1, 1);
const QColor baseColor = QColor::fromRgbF(0.21f, 0.75f, 0.75f, 1);

bool isOptionKeyDown(const QInputEvent &event)
{
    return ZEPEventExtension::isOptionKeyDown(ZEPEventExtension::modifierFlags(event.modifiers()));
}

} // namespace

CrosshairsLayer::CrosshairsLayer()
{
    setHidden(true);
    // The callback captures `this`, so the destructor has to remove this observer before the
    // object goes.
    tipSizeObserver_ = ZEPUserDefaults::standardUserDefaults().addObserver(
        DefaultsKey::tipSize, [this](const QVariant &, const QVariant &) { releasePopovers(); });
}

CrosshairsLayer::~CrosshairsLayer()
{
    ZEPUserDefaults::standardUserDefaults().removeObserver(tipSizeObserver_);
    releasePopovers();
}

QString CrosshairsLayer::nibName()
{
    const QString tipSize =
        ZEPUserDefaults::standardUserDefaults().stringForKey(DefaultsKey::tipSize).value_or(QStringLiteral("medium"));
    return CrosshairsPopoverViewController::nibNameForTipSize(tipSize);
}

// Leaves both pointers null, which can happen in the middle of a drag; that is why the drag and
// text code test them before use. `showPopover` builds a new readout from the then current
// `nibName`.
void CrosshairsLayer::releasePopovers()
{
    currentPointPopover_.reset();
    basePointPopover_.reset();
}

// ---- events

QPointF CrosshairsLayer::layerPoint(const QMouseEvent &event) const
{
    const QPointF inView = view_ ? view_->viewPoint(event.position()) : event.position();
    return convertPointFromLayer(inView, nullptr);
}

// Reverses the way taken by `layerPoint`, then flips the result inside the view's rectangle to get
// widget coordinates. The one-pixel size gives the readout a rectangle to stand beside.
QRect CrosshairsLayer::anchorInView(QPointF layerPoint) const
{
    const QPointF inView = convertPointToLayer(layerPoint, nullptr);
    const QRectF widgetArea = view_ ? QRectF(view_->rect()) : QRectF();
    // The layer tree is y-up, the widget y-down.
    const QPointF inWidget = ZEPLayerGeometry::flipVertically(widgetArea).map(inView);
    return {inWidget.toPoint(), QSize(1, 1)};
}

void CrosshairsLayer::showPopover(std::unique_ptr<CrosshairsPopoverViewController> &popover, QPointF point)
{
    // Built at the first showing; later calls just move the same window, so its unit texts stay
    // and need no refilling during a drag.
    if (!popover)
        popover = std::make_unique<CrosshairsPopoverViewController>(nibName());
    popover->showRelativeToRect(anchorInView(point), view_, Qt::RightEdge);
}

void CrosshairsLayer::fillUnits(CrosshairsPopoverViewController &popover) const
{
    if (!delegate_)
        return;
    popover.setLine1UnitText(delegate_->stringForXUnits());
    popover.setLine2UnitText(delegate_->stringForYUnits());
}

void CrosshairsLayer::mouseDown(const QMouseEvent &event)
{
    // Both points start equal, so the differences begin at zero and `setShowDelta` refuses to turn
    // on until they part.
    currentPoint_ = basePoint_ = layerPoint(event);
    showDelta_ = false;
    setNeedsDisplay();
    // Has to come before `fillUnits`, which dereferences the pointer that this call may have to
    // fill.
    showPopover(currentPointPopover_, currentPoint_);
    fillUnits(*currentPointPopover_);
    updateTexts();
    setHidden(false);
}

void CrosshairsLayer::mouseDragged(const QMouseEvent &event)
{
    setShowDelta(isOptionKeyDown(event));
    const QPointF point = layerPoint(event);
    // A drag may leave the layer while the button is held, so the point is kept inside it: in a
    // layer 200 wide, x = 230 becomes 200 and x = -5 becomes 0.
    currentPoint_ = {std::clamp(point.x(), qreal(0), bounds().width()),
                     std::clamp(point.y(), qreal(0), bounds().height())};
    updateTexts();
    if (currentPointPopover_)
        showPopover(currentPointPopover_, currentPoint_);
    setNeedsDisplay();
}

void CrosshairsLayer::mouseUp(const QMouseEvent &)
{
    endTracking();
}

void CrosshairsLayer::endTracking()
{
    // Goes through the setter so that the base readout is closed too, not only the pointer's.
    setShowDelta(false);
    if (currentPointPopover_)
        currentPointPopover_->close();
    setHidden(true);
}

void CrosshairsLayer::flagsChanged(const QInputEvent &event)
{
    if (!isHidden())
        setShowDelta(isOptionKeyDown(event));
}

// The event's type is tested before each cast, as the casts themselves check nothing. Modifier,
// leave and hide events return false even when acted on, so the caller can still handle them.
bool CrosshairsLayer::takeViewEvent(const QEvent &event)
{
    // Only the left button tracks: the right one opens the context menu,
    // which takes the release, so tracking from it would never end.
    const auto leftButton = [&event] { return static_cast<const QMouseEvent &>(event).button() == Qt::LeftButton; };
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        if (!leftButton())
            return false;
        mouseDown(static_cast<const QMouseEvent &>(event));
        return true;
    case QEvent::MouseMove:
        // Qt reports no single button for a move, so the held buttons are tested here instead of
        // `leftButton`.
        if (isHidden() || !(static_cast<const QMouseEvent &>(event).buttons() & Qt::LeftButton))
            return false;
        mouseDragged(static_cast<const QMouseEvent &>(event));
        return true;
    case QEvent::MouseButtonRelease:
        if (!leftButton() || isHidden())
            return false;
        mouseUp(static_cast<const QMouseEvent &>(event));
        return true;
    case QEvent::Leave:
    case QEvent::Hide:
        // A release another window took (a menu or dialog opened while the
        // button was down) would leave the lines and readout behind.
        if (!isHidden() && !(QGuiApplication::mouseButtons() & Qt::LeftButton))
            endTracking();
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        flagsChanged(static_cast<const QInputEvent &>(event));
        return false;
    default:
        return false;
    }
}

void CrosshairsLayer::setShowDelta(bool showDelta)
{
    // At the press point each difference would be zero and the joining line would have no length.
    showDelta = showDelta && currentPoint_ != basePoint_;
    // Drags call this for every move; without the early return the base readout would be shown and
    // filled again each time.
    if (showDelta == showDelta_)
        return;
    showDelta_ = showDelta;
    if (showDelta_) {
        showPopover(basePointPopover_, basePoint_);
        fillUnits(*basePointPopover_);
        if (delegate_) {
            basePointPopover_->setLine1ValueText(delegate_->stringForXPosition(basePoint_.x()));
            basePointPopover_->setLine2ValueText(delegate_->stringForYPosition(basePoint_.y()));
        }
    } else if (basePointPopover_) {
        basePointPopover_->close();
    }
    // The pointer readout changes between plain values and differences, so it is refilled after
    // the flag is set.
    updateTexts();
    setNeedsDisplay();
}

void CrosshairsLayer::updateTexts()
{
    if (!currentPointPopover_ || !delegate_)
        return;
    const QPointF current = currentPoint_;
    if (showDelta_) {
        currentPointPopover_->setLine1ValueText(delegate_->stringForDeltaX1Position(current.x(), basePoint_.x()));
        currentPointPopover_->setLine2ValueText(delegate_->stringForDeltaY1Position(current.y(), basePoint_.y()));
    } else {
        currentPointPopover_->setLine1ValueText(delegate_->stringForXPosition(current.x()));
        currentPointPopover_->setLine2ValueText(delegate_->stringForYPosition(current.y()));
    }
}

// ---- drawing

CrosshairsLayer::Lines CrosshairsLayer::linesThrough(QPointF point, const QRectF &bounds, float lineWidth) noexcept
{
    const float half = lineWidth / 2;
    auto onPixel = [half](qreal coordinate) { return std::trunc(coordinate) + double(half); };
    qreal x = onPixel(point.x());
    qreal y = onPixel(point.y());
    // At the far edge of bounds 200 wide, x = 200 gives 200.5 with width 1, which lies outside, so
    // it becomes 199.5.
    if (x > bounds.width())
        x -= double(lineWidth);
    if (y > bounds.height())
        y -= double(lineWidth);
    // y-up: top() is the minimum y, bottom() the maximum.
    return {QLineF(onPixel(bounds.left()), y, onPixel(bounds.right()), y),
            QLineF(x, onPixel(bounds.top()), x, onPixel(bounds.bottom()))};
}

void CrosshairsLayer::draw(QPainter &painter)
{
    // One device pixel: the image's pixels per bounds unit.
    const qreal pixelsPerUnit = std::abs(painter.deviceTransform().m22());
    const float lineWidth = pixelsPerUnit > 0 ? float(1 / pixelsPerUnit) : 1.0f;
    auto drawLines = [&](QPointF point, const QColor &color) {
        const Lines lines = linesThrough(point, bounds(), lineWidth);
        painter.setPen(QPen(color, double(lineWidth)));
        painter.drawLine(lines.horizontal);
        painter.drawLine(lines.vertical);
    };
    // The pointer's lines come first, so the base lines lie on top where they cross.
    drawLines(currentPoint_, lineColor);
    if (showDelta_) {
        drawLines(basePoint_, baseColor);
        // Uses the pen the last `drawLines` call left set, so it has the base colour and width.
        painter.drawLine(QLineF(basePoint_, currentPoint_));
    }
}
