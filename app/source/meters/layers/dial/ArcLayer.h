#pragma once

#include "ui/layers/ZEPLayer.h"

#include <QColor>

#include <memory>
#include <vector>

class ArcLayerLayer;
class ArcTickLayer;

/*
    One coloured arc of a needle dial. Its stroke is drawn by its only
    sublayer, an ArcLayerLayer grown by half the stroke width on every
    side; its ticks (ArcTickLayers) are listed here for their colour but
    are sublayers of the dial's root layer. Setting a property does not
    redraw: call `setArcNeedsDisplay` after changing them. Main thread.
*/
class ArcLayer : public ZEPLayer
{
public:
    using Ticks = std::vector<std::shared_ptr<ArcTickLayer>>;

    ArcLayer();
    ~ArcLayer() override;

    double startRadians() const noexcept { return startRadians_; }
    void setStartRadians(double radians) noexcept { startRadians_ = radians; }
    double endRadians() const noexcept { return endRadians_; }
    void setEndRadians(double radians) noexcept { endRadians_ = radians; }
    // Stroke width as a fraction of the arc's width.
    double widthScalar() const noexcept { return widthScalar_; }
    void setWidthScalar(double scalar) noexcept { widthScalar_ = scalar; }
    // White when created; also the colour of the ticks and their texts.
    const QColor &color() const noexcept { return color_; }
    void setColor(const QColor &color) { color_ = color; }

    // The ticks. Inserting sets the tick's arc to this one; removing
    // clears it. An index out of range changes nothing.
    quint64 countOfTicks() const noexcept { return ticks_.size(); }
    const Ticks &ticks() const noexcept { return ticks_; }
    std::shared_ptr<ArcTickLayer> objectInTicksAtIndex(quint64 index) const;
    void insertObject(const std::shared_ptr<ArcTickLayer> &tick, quint64 index);
    void removeObjectFromTicksAtIndex(quint64 index);

    // The stroke layer's contents scale and redrawing.
    void setArcContentsScale(qreal scale);
    void setArcNeedsDisplay();

    const std::shared_ptr<ArcLayerLayer> &strokeLayer() const noexcept { return stroke_; }

protected:
    void layoutSublayers() override;

private:
    double startRadians_ = 0;
    double endRadians_ = 0;
    double widthScalar_ = 0;
    QColor color_ = Qt::white;
    Ticks ticks_;
    std::shared_ptr<ArcLayerLayer> stroke_;
};
