#include "meters/timedomain/lissajous/LissajousFigureDrawing.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

double lissajousDistance(QPointF from, QPointF to) noexcept
{
    const QPointF d = to - from;
    return std::sqrt(QPointF::dotProduct(d, d));
}

} // namespace

void LissajousFigureDrawing::begin(int width, int height, double pixelRatio)
{
    coverage_.begin(width, height);
    dotted_.begin(width, height);
    lines_.clear();
    nearKnown_ = false;
    pointsPerPixel_ = pixelRatio > 0 ? 1 / pixelRatio : 1;
    stripVertices_.clear();
    stripFirsts_.clear();
    stripCounts_.clear();
    dotVertices_.clear();
    open_ = false;
    covered_ = 0;
    dotsGoOn_ = false;
}

void LissajousFigureDrawing::moveTo(QPointF at)
{
    endStrip();
    at_ = at;
    dotsGoOn_ = false;
}

void LissajousFigureDrawing::lineTo(QPointF to)
{
    const QPointF from = at_;
    at_ = to;
    lines_.emplace_back(from, to);
    const std::optional<QLineF> fresh = coverage_.addLine(from, to);
    if (!fresh) {
        if (open_)
            followCovered(lissajousDistance(from, to), to);
        return;
    }
    // The line from the strip's last vertex runs straight on to the new
    // part, over the covered pixels before it.
    if (open_) {
        covered_ += lissajousDistance(from, fresh->p1());
        if (!(covered_ <= coveredWay))
            endStrip();
    }
    if (!open_)
        openStrip(fresh->p1());
    addVertex(fresh->p2());
    covered_ = 0;
    if (fresh->p2() != to)
        followCovered(lissajousDistance(fresh->p2(), to), to);
}

void LissajousFigureDrawing::addDot(QPointF at)
{
    if (dotsGoOn_)
        (void)coverage_.addLine(at_, at);
    else
        (void)coverage_.addPoint(at);
    lines_.emplace_back(dotsGoOn_ ? at_ : at, at);
    at_ = at;
    dotsGoOn_ = true;
    if (dotted_.addPoint(at))
        addDotVertex(at);
}

void LissajousFigureDrawing::finish()
{
    endStrip();
}

void LissajousFigureDrawing::openStrip(QPointF at)
{
    open_ = true;
    covered_ = 0;
    stripFirsts_.push_back(int(stripVertices_.size() / 2));
    stripVertices_.push_back(float(at.x() * pointsPerPixel_));
    stripVertices_.push_back(float(at.y() * pointsPerPixel_));
    lowest_ = highest_ = at;
    flattening_.start(at);
}

void LissajousFigureDrawing::addVertex(QPointF at)
{
    if (flattening_.replacesLast(at))
        stripVertices_.resize(stripVertices_.size() - 2);
    lowest_ = QPointF(std::min(lowest_.x(), at.x()), std::min(lowest_.y(), at.y()));
    highest_ = QPointF(std::max(highest_.x(), at.x()), std::max(highest_.y(), at.y()));
    stripVertices_.push_back(float(at.x() * pointsPerPixel_));
    stripVertices_.push_back(float(at.y() * pointsPerPixel_));
}

void LissajousFigureDrawing::followCovered(double way, QPointF to)
{
    covered_ += way;
    if (covered_ <= coveredWay)
        addVertex(to);
    else
        endStrip();
}

void LissajousFigureDrawing::endStrip()
{
    if (!open_)
        return;
    open_ = false;
    const QPointF span = highest_ - lowest_;
    if (span.x() < shortestLine && span.y() < shortestLine) {
        // Too short a line to be drawn: a dot in its middle.
        stripVertices_.resize(std::size_t(stripFirsts_.back()) * 2);
        stripFirsts_.pop_back();
        addDotVertex((lowest_ + highest_) / 2);
        return;
    }
    stripCounts_.push_back(openCount());
}

void LissajousFigureDrawing::addDotVertex(QPointF at)
{
    dotVertices_.push_back(float(at.x() * pointsPerPixel_));
    dotVertices_.push_back(float(at.y() * pointsPerPixel_));
}

void LissajousFigureDrawing::coverNear(const std::vector<QLineF> &lines, LissajousPixelCoverage &near)
{
    // The pixels within `nearness` of a line are those the band of that
    // half-width around it (the line swept by a square) passes through:
    // the band is narrower than a pixel, so each such pixel holds a part
    // of its edge, the line moved out to either side by the square's
    // corners or the small squares about its ends.
    constexpr double m = nearness;
    const QPointF corners[4] = {{m, m}, {m, -m}, {-m, m}, {-m, -m}};
    for (const QLineF &line : lines) {
        const QPointF from = line.p1();
        const QPointF to = line.p2();
        for (const QPointF &corner : corners) {
            (void)near.addPoint(from + corner);
            (void)near.addPoint(to + corner);
        }
        const QPointF d = to - from;
        const QPointF side = d.x() * d.y() >= 0 ? QPointF(m, -m) : QPointF(m, m);
        (void)near.addLine(from + side, to + side);
        (void)near.addLine(from - side, to - side);
    }
}

bool LissajousFigureDrawing::differsFromShown()
{
    if (!shown_)
        return true;
    if (shownCoverage_.coversAllOf(coverage_) && coverage_.coversAllOf(shownCoverage_))
        return false;
    // A pixel farther than the pixels beside the other's lies farther
    // than `nearness` from its lines too.
    if (!shownCoverage_.nearlyCoversAllOf(coverage_) || !coverage_.nearlyCoversAllOf(shownCoverage_))
        return true;
    if (!nearKnown_) {
        near_.begin(coverage_.width(), coverage_.height());
        coverNear(lines_, near_);
        nearKnown_ = true;
    }
    if (!shownNearKnown_) {
        shownNear_.begin(shownCoverage_.width(), shownCoverage_.height());
        coverNear(shownLines_, shownNear_);
        shownNearKnown_ = true;
    }
    return !shownNear_.coversAllOf(coverage_) || !near_.coversAllOf(shownCoverage_);
}

void LissajousFigureDrawing::keepAsShown()
{
    shownCoverage_.copyFrom(coverage_);
    shownLines_ = lines_;
    shownNearKnown_ = nearKnown_;
    if (nearKnown_)
        shownNear_.copyFrom(near_);
    shown_ = true;
}
