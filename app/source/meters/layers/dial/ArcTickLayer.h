#pragma once

#include "ui/layers/ZEPLayer.h"

#include <memory>

class ArcLayer;
class ZEPTextLayer;

/*
    One tick of a dial arc: a mark in the arc's colour at the outer end of
    its (tall, turned) bounds, a title (`label`) centred just beyond the
    mark and a faded subtitle (`sublabel`) just inside the arc's stroke.
    Sizes are fractions of its superlayer's width (the dial width W); the
    dial places and turns it. The mark is redrawn only when the bounds
    change. Main thread only.
*/
class ArcTickLayer : public ZEPLayer
{
public:
    static constexpr qreal sublabelOpacity = 0.4;

    ArcTickLayer();

    // Set by the arc the tick is inserted into; not owned.
    ArcLayer *arc() const noexcept { return arc_; }
    void setArc(ArcLayer *arc) noexcept { arc_ = arc; }
    double radians() const noexcept { return radians_; }
    void setRadians(double radians) noexcept { radians_ = radians; }
    double widthScalar() const noexcept { return widthScalar_; }
    void setWidthScalar(double scalar) noexcept { widthScalar_ = scalar; }
    double lengthScalar() const noexcept { return lengthScalar_; }
    void setLengthScalar(double scalar) noexcept { lengthScalar_ = scalar; }
    double labelScalar() const noexcept { return labelScalar_; }
    void setLabelScalar(double scalar) noexcept { labelScalar_ = scalar; }
    double sublabelScalar() const noexcept { return sublabelScalar_; }
    void setSublabelScalar(double scalar) noexcept { sublabelScalar_ = scalar; }

    const std::shared_ptr<ZEPTextLayer> &label() const noexcept { return label_; }
    const std::shared_ptr<ZEPTextLayer> &sublabel() const noexcept { return sublabel_; }

    // Sets the scale of the tick and of both texts.
    void setTickContentsScale(qreal scale);

protected:
    void draw(QPainter &painter) override;
    void layoutSublayers() override;

private:
    qreal dialWidth() const noexcept;
    void placeText(ZEPTextLayer &text, double fontScalar, bool outside);

    ArcLayer *arc_ = nullptr;
    double radians_ = 0;
    double widthScalar_ = 0;
    double lengthScalar_ = 0;
    double labelScalar_ = 0;
    double sublabelScalar_ = 0;
    std::shared_ptr<ZEPTextLayer> label_;
    std::shared_ptr<ZEPTextLayer> sublabel_;
};
