#pragma once

#include "meters/model/Meter.h"
#include "meters/timedomain/lissajous/LissajousMeterViewController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "support/EventLoopWait.h"

#include <QImage>
#include <QPoint>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

// What a goniometer's window shows of its first trace's figure, read from
// the window's rendered frame: the pixels its green lit and where the
// figure's square lies.
namespace goniometerpicture {

// The window's frame as it is drawn now, in device pixels.
inline QImage grab(const Meter &meter)
{
    auto *companions = dynamic_cast<MeterWindowCompanions *>(meter.companions());
    if (!companions)
        return {};
    ZEPLayerView &view = *companions->window()->contentView();
    return view.grabFramebuffer();
}

// The first trace layer's square in the frame's device pixels (empty
// without one).
inline QRectF figureSquare(const Meter &meter, const QImage &frame)
{
    auto *companions = dynamic_cast<MeterWindowCompanions *>(meter.companions());
    auto *controller =
        companions ? dynamic_cast<LissajousMeterViewController *>(companions->viewController()) : nullptr;
    if (!controller || controller->traceLayers().empty())
        return {};
    const QRectF frameInPoints = controller->traceLayers().front()->frame();
    const double ratio = frame.devicePixelRatio();
    return {frameInPoints.topLeft() * ratio, frameInPoints.size() * ratio};
}

// The pixels the trace's pure green lit: green above red and blue by more
// than a quarter of full (the grid is grey, the ground black).
inline std::vector<QPoint> litPixels(const QImage &frame)
{
    std::vector<QPoint> lit;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb pixel = frame.pixel(x, y);
            if (qGreen(pixel) - std::max(qRed(pixel), qBlue(pixel)) > 64)
                lit.push_back({x, y});
        }
    return lit;
}

// A "vector" figure's ellipse: semi-axes, in device pixels, of a tone of
// peak `peak` on X, Y `degrees` ahead, in the figure's square at zoom 0
// (X and Y turned by 45 degrees: their difference across, their sum
// upright), stretched as the square is when the window keeps no aspect
// ratio.
struct Ellipse
{
    QPointF centre;
    double across = 0;
    double upright = 0;

    static Ellipse ofVectorTone(const QRectF &square, double peak, double degrees)
    {
        const double half = std::numbers::pi * degrees / 360;
        const double across = square.width() / 2 * std::numbers::sqrt2 / 2;
        const double upright = square.height() / 2 * std::numbers::sqrt2 / 2;
        return {square.center(), 2 * peak * std::sin(half) * across, 2 * peak * std::cos(half) * upright};
    }
    QPointF at(double angle) const { return centre + QPointF(across * std::cos(angle), upright * std::sin(angle)); }
    // How far the pixel's centre lies from the ellipse (to a hundredth of
    // a turn's points).
    double distance(QPoint pixel) const
    {
        const QPointF p(pixel.x() + 0.5, pixel.y() + 0.5);
        double nearest = HUGE_VAL;
        for (int i = 0; i < 720; ++i) {
            const QPointF d = p - at(2 * std::numbers::pi * i / 720);
            nearest = std::min(nearest, std::hypot(d.x(), d.y()));
        }
        return nearest;
    }
};

// The points of the ellipse, a 720th of a turn apart, that no lit pixel
// lies beside (in the pixel under it or one of its eight neighbours).
inline int unlitPointsOf(const Ellipse &ellipse, const std::vector<QPoint> &lit)
{
    int unlit = 0;
    for (int i = 0; i < 720; ++i) {
        const QPointF p = ellipse.at(2 * std::numbers::pi * i / 720);
        const QPoint under(int(std::floor(p.x())), int(std::floor(p.y())));
        const bool beside = std::any_of(lit.begin(), lit.end(), [&](QPoint pixel) {
            return std::abs(pixel.x() - under.x()) <= 1 && std::abs(pixel.y() - under.y()) <= 1;
        });
        unlit += beside ? 0 : 1;
    }
    return unlit;
}

} // namespace goniometerpicture
