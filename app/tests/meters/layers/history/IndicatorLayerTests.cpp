/*
 * Checks the marker's default frame, colours and outline, then that later changes to position and
 * fill can be read back without a layout or a frame in between.
 */
#include "meters/layers/history/IndicatorLayer.h"

#include <gtest/gtest.h>

TEST(IndicatorLayer, ALeftPointingArrowOfFixedSize)
{
    IndicatorLayer marker;
    EXPECT_EQ(marker.frame(), QRectF(0, 0, 17, 14));
    EXPECT_EQ(marker.fillColor(), QColor(Qt::green));
    EXPECT_EQ(marker.strokeColor(), QColor(Qt::black));
    const QPainterPath &path = marker.path();
    const QPointF corners[] = {{0, 7}, {8.5, 14}, {17, 14}, {17, 0}, {8.5, 0}, {0, 7}};
    ASSERT_EQ(path.elementCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(QPointF(path.elementAt(i)), corners[i]) << "corner " << i;

    // An outline that followed the new bounds would have element 2 at (34, 28).
    marker.setBounds({0, 0, 34, 28});
    EXPECT_EQ(marker.path().elementAt(2), QPointF(17, 14)) << "the path is made once";
    marker.setPosition({100, 50});
    marker.setFillColor(Qt::red);
    EXPECT_EQ(marker.position(), QPointF(100, 50)) << "changes take effect at once";
    EXPECT_EQ(marker.fillColor(), QColor(Qt::red));
}
