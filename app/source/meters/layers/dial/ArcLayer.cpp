/*
 * Keeps an arc's stroke layer and tick list tied to the arc by plain back pointers, which both
 * read for colour and width. The arc sets them on insertion and clears them on removal and
 * destruction.
 */
#include "meters/layers/dial/ArcLayer.h"

#include "meters/layers/dial/ArcLayerLayer.h"
#include "meters/layers/dial/ArcTickLayer.h"
#include "meters/layers/dial/DialGeometry.h"

ArcLayer::ArcLayer() : stroke_(std::make_shared<ArcLayerLayer>())
{
    stroke_->setArc(this);
    addSublayer(stroke_);
}

ArcLayer::~ArcLayer()
{
    // The stroke and the ticks are shared and may outlive the arc, so their pointers to it are
    // cleared here.
    stroke_->setArc(nullptr);
    for (const auto &tick : ticks_)
        tick->setArc(nullptr);
}

std::shared_ptr<ArcTickLayer> ArcLayer::objectInTicksAtIndex(quint64 index) const
{
    return index < ticks_.size() ? ticks_[index] : nullptr;
}

void ArcLayer::insertObject(const std::shared_ptr<ArcTickLayer> &tick, quint64 index)
{
    // An index equal to the count is accepted and appends.
    if (!tick || index > ticks_.size())
        return;
    tick->setArc(this);
    ticks_.insert(ticks_.begin() + qsizetype(index), tick);
}

void ArcLayer::removeObjectFromTicksAtIndex(quint64 index)
{
    if (index >= ticks_.size())
        return;
    ticks_[index]->setArc(nullptr);
    ticks_.erase(ticks_.begin() + qsizetype(index));
}

void ArcLayer::setArcContentsScale(qreal scale)
{
    stroke_->setContentsScale(scale);
}

void ArcLayer::setArcNeedsDisplay()
{
    stroke_->setNeedsDisplay();
}

void ArcLayer::layoutSublayers()
{
    stroke_->setFrame(DialGeometry::arcStrokeFrame(bounds(), widthScalar_));
}
