/*
 * Checks how colours and locations become gradient stops, partly on the stops themselves and
 * partly on a one-row image painted with them, where location 0.5 falls at pixel 500.
 */
#include "ui/layers/ZEPGradientLayer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The gradient layer's drawing of the colours at the locations, along a
// 1000-pixel line.
QImage drawn(const QList<QColor> &colors, const QList<qreal> &locations)
{
    QLinearGradient gradient(0, 0, 1000, 0);
    gradient.setStops(ZEPGradientLayer::gradientStops(colors, locations));
    QImage image(1000, 1, QImage::Format_ARGB32);
    // The new image is uninitialised; the fill covers the whole row, and with opaque colours
    // nothing of the old memory shows.
    QPainter painter(&image);
    painter.fillRect(image.rect(), gradient);
    return image;
}

} // namespace

TEST(ZEPGradientLayer, TwoColoursAtOneLocationMakeAHardStep)
{
    const QImage image = drawn({Qt::green, Qt::green, Qt::red, Qt::red}, {0, 0.5, 0.5, 1});
    // Five pixels on either side of the step at 500.
    EXPECT_EQ(image.pixelColor(495, 0), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(505, 0), QColor(Qt::red)) << "no blend across the step";
    EXPECT_EQ(ZEPGradientLayer::gradientStops({Qt::green, Qt::red}, {0.5, 0.5}).size(), 2) << "both colours kept";
}

TEST(ZEPGradientLayer, LocationsBeyondTheLineAreCutAtItsEnds)
{
    // Black at -1 to white at 1: the line starts at mid-grey.
    const QGradientStops stops = ZEPGradientLayer::gradientStops({Qt::black, Qt::white}, {-1, 1});
    ASSERT_EQ(stops.size(), 2);
    EXPECT_NEAR(stops[0].first, 0, 1e-5);
    // 0 lies halfway from -1 to 1, so the cut gives (0 + 1) / 2 = 0.5 of the way to white.
    EXPECT_NEAR(stops[0].second.redF(), 0.5, 1e-3);
    EXPECT_EQ(stops[1].second, QColor(Qt::white));

    const QImage image = drawn({Qt::blue, Qt::red}, {-2, -1});
    EXPECT_EQ(image.pixelColor(500, 0), QColor(Qt::red)) << "all below the line: the last colour";
    EXPECT_EQ(drawn({Qt::blue, Qt::red}, {1.5, 2}).pixelColor(500, 0), QColor(Qt::blue));
    EXPECT_TRUE(ZEPGradientLayer::gradientStops({}, {}).isEmpty());
    // Three colours lie at 0, 1/2 and 1.
    EXPECT_NEAR(ZEPGradientLayer::gradientStops({Qt::blue, Qt::red, Qt::green}, {}).at(1).first, 0.5, 1e-5)
        << "without locations the colours spread evenly";
}
