#include "meters/level/bars/LevelMeterGradientLayer.h"

#include "support/DisplayFrames.h"

#include "ui/layers/ZEPLayerView.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The level's rectangle as a plain path, and the same area as a path that
// is no rectangle (an extra corner on its top edge), drawn the other way.
QPainterPath rectangle(const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

QPainterPath rectangleWithExtraCorner(const QRectF &rect)
{
    QPainterPath path;
    path.moveTo(rect.topLeft());
    path.lineTo(rect.center().x(), rect.top());
    path.lineTo(rect.topRight());
    path.lineTo(rect.bottomRight());
    path.lineTo(rect.bottomLeft());
    path.closeSubpath();
    return path;
}

int differingPixels(const QImage &a, const QImage &b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            differing += std::abs(p.red() - q.red()) > 1 || std::abs(p.green() - q.green()) > 1
                                 || std::abs(p.blue() - q.blue()) > 1
                             ? 1
                             : 0;
        }
    }
    return differing;
}

// A segmented bar whose level moves shows the picture of its segmented
// colours it keeps (painted once, not every frame, where Qt's raster
// engine would hand each fill through hundreds of segment columns to its
// pooled threads), with the pixels painting the colours through the
// segments would give (levels at both ends and between). A bar off whole
// pixels paints as before: there a rectangle's clip and a path's cut its
// columns differently, so it keeps no picture.
TEST(LevelMeterGradientLayer, AMovingSegmentedLevelShowsItsKeptPictureAsPaintingWould)
{
    struct Case
    {
        QPointF origin;
        bool keepsPicture;
    };
    for (const Case &c : {Case{{4, 7}, true}, Case{{4.5, 7}, false}}) {
        SCOPED_TRACE(c.origin.x());
        ZEPLayerView view;
        view.resize(330, 40);
        auto bar = std::make_shared<LevelMeterGradientLayer>();
        bar->setFrame({c.origin, QSizeF(310, 22)});
        bar->setColors({Qt::green, Qt::yellow, Qt::red});
        bar->setLocations({0, 0.7, 1});
        bar->setStartPoint({0, 0});
        bar->setEndPoint({1, 0});
        bar->setSegments(QRect(1, 1, 308, 20));
        bar->setMask(rectangle({1, 1, 0, 20}));
        view.layer()->addSublayer(bar);
        view.show();
        ASSERT_TRUE(waitForDisplayFrames(view));
        const quint64 painted = bar->pictureDrawCount();
        EXPECT_EQ(painted, c.keepsPicture ? 1U : 0U);

        for (double level : {0.0, 1.0, 37.0, 120.0, 201.0, 308.0, 400.0}) {
            if (!c.keepsPicture)
                break;
            SCOPED_TRACE(level);
            const QRectF area(1, 1, level, 20);
            bar->setMask(rectangleWithExtraCorner(area));
            const QImage painting = view.grabFramebuffer();
            bar->setMask(rectangle(area));
            const QImage fromPicture = view.grabFramebuffer();
            ASSERT_EQ(painting.size(), fromPicture.size());
            EXPECT_EQ(differingPixels(painting, fromPicture), 0);
        }
        EXPECT_EQ(bar->pictureDrawCount(), painted) << "the level moved; the segmented colours did not change";

        bar->setColors({Qt::blue, Qt::red});
        (void)view.grabFramebuffer();
        EXPECT_EQ(bar->pictureDrawCount(), painted + (c.keepsPicture ? 1 : 0)) << "new colours paint the picture again";
    }
}

} // namespace
