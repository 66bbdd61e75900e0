/*
 * Drives a push button with synthetic mouse events and reads back its click count, highlight and
 * grabbed pixels, then checks a label's repaint requests and its shadow. CountingView sits between
 * a control and its test: it overrides the repaint hook, counts the call and passes it on, so a
 * test can tell a real change from a setter called with the value already held.
 */
#include "ui/controls/ZEPLabel.h"
#include "ui/controls/ZEPPushButton.h"

#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Counts the repaints asked for (Qt merges update() calls, so they cannot
// be counted from paint events).
template <typename View>
class CountingView : public View
{
public:
    int displayRequests = 0;

protected:
    void setNeedsDisplay() override
    {
        ++displayRequests;
        View::setNeedsDisplay();
    }
};

// Builds the move by hand with no changed button and the left one held, which is how Qt reports a
// drag; sendEvent returns after the widget has handled it, so state can be checked at once.
void moveWithButtonDown(QWidget &widget, QPoint position)
{
    QMouseEvent move(QEvent::MouseMove, position, widget.mapToGlobal(position), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
}

class ZEPPushButtonTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        button.resize(80, 24);
        button.setColor(Qt::blue);
        button.setAction([this] { ++clicks; });
        button.show();
    }

    CountingView<ZEPPushButton> button;
    int clicks = 0;
};

TEST_F(ZEPPushButtonTests, RunsItsActionOnlyForAReleaseInside)
{
    struct Case
    {
        const char *what;
        // Points visited between press and release; (200, 10) lies outside the 80 x 24 button and
        // (40, 12) is its middle.
        QList<QPoint> drag;
        int clicks;
    };
    const Case cases[] = {
        {"plain click", {}, 1},
        {"drag out, release outside", {QPoint(200, 10)}, 0},
        {"drag out and back in", {QPoint(200, 10), QPoint(40, 12)}, 1},
    };
    for (const Case &c : cases) {
        // The button and its counter serve the three cases in turn, so the count starts again at 0
        // for each.
        clicks = 0;
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_TRUE(button.isHighlighted()) << c.what;
        for (const QPoint &point : c.drag)
            moveWithButtonDown(button, point);
        // The release happens where the drag ended, since the place of the release decides whether
        // the action runs; without a drag it is the pressed point.
        const QPoint release = c.drag.isEmpty() ? QPoint(10, 10) : c.drag.last();
        QTest::mouseRelease(&button, Qt::LeftButton, {}, release);
        EXPECT_EQ(clicks, c.clicks) << c.what;
        EXPECT_FALSE(button.isHighlighted()) << c.what;
    }
}

TEST_F(ZEPPushButtonTests, DisabledButtonIgnoresPressesAndDrawsAtHalfOpacity)
{
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 0);
    const QImage image = button.grab().toImage();
    EXPECT_NEAR(image.pixelColor(40, 12).blueF(), 0.5, 0.1);
    EXPECT_LT(image.pixelColor(40, 12).blue(), QColor(Qt::blue).blue());
}

TEST_F(ZEPPushButtonTests, RepaintsOnlyWhenEnabledOrHighlightChanges)
{
    button.displayRequests = 0;
    button.setEnabled(true);
    button.setHighlighted(false);
    EXPECT_EQ(button.displayRequests, 0);
    button.setHighlighted(true);
    button.setHighlighted(true);
    EXPECT_EQ(button.displayRequests, 1);
    // Pressed look: the quarter-black veil darkens the fill.
    const QColor pressed = button.grab().toImage().pixelColor(40, 12);
    // Full blue, 1.0, under a quarter of black keeps 1.0 x 0.75 = 0.75.
    EXPECT_NEAR(pressed.blueF(), 0.75, 0.02);
}

TEST(ZEPLabelTests, RepaintsOnlyOnARealChange)
{
    CountingView<ZEPLabel> label;
    EXPECT_EQ(label.shadowOffset(), QPointF(0, 1));
    EXPECT_EQ(label.textAlignment(), Qt::AlignLeft);
    EXPECT_EQ(label.lineBreakMode(), ZEPLabel::LineBreakMode::TruncateTail);
    label.setText(QStringLiteral("Level"));
    label.setText(QStringLiteral("Level"));
    EXPECT_EQ(label.displayRequests, 1);
    label.setTextColor(Qt::black);
    label.setShadowOffset(QPointF(0, 1));
    label.setTextAlignment(Qt::AlignLeft);
    label.setLineBreakMode(ZEPLabel::LineBreakMode::TruncateTail);
    // Black must be the default text colour for the count to stay at 1; the other three setters
    // repeat the defaults checked above.
    EXPECT_EQ(label.displayRequests, 1);
    label.setShadowColor(Qt::white);
    EXPECT_EQ(label.displayRequests, 2);
}

// The row of the lowest pixel of `color` in the image, -1 when none.
int bottomRowOf(const QImage &image, QRgb color)
{
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == color)
                return y;
        }
    }
    return -1;
}

TEST(ZEPLabelTests, DefaultShadowIsOnePointBelowTheText)
{
    ZEPLabel label;
    label.resize(100, 30);
    QFont font = label.font();
    // Without antialiasing the glyph edges stay pure red or blue; bottomRowOf compares exact
    // values and would pass over a blended pixel.
    font.setStyleStrategy(QFont::NoAntialias);
    font.setPixelSize(16);
    label.setFont(font);
    label.setText(QStringLiteral("III"));
    label.setTextColor(Qt::red);
    label.setShadowColor(Qt::blue);
    // RGB32 reads back with alpha 255, as qRgb builds its colours, so the exact comparison works.
    const QImage image = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The text covers the shadow but for its lowest row.
    const int textBottom = bottomRowOf(image, qRgb(255, 0, 0));
    const int shadowBottom = bottomRowOf(image, qRgb(0, 0, 255));
    ASSERT_GE(textBottom, 0);
    EXPECT_EQ(shadowBottom, textBottom + 1);
}

} // namespace
