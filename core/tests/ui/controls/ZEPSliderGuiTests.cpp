/*
 * Drags a slider's knob with synthetic mouse events and checks what its delegate hears and where
 * the value tip appears. The delegate records notices and tip frames while the drag runs, because
 * the tip is gone once the button is released; the fixture's drag() records the tip's presence and
 * the knob's place after each move. The last tests check the tip view alone: its size for a text
 * and its place on a knob.
 */
#include "support/EventLoopWait.h"
#include "ui/controls/ZEPSlider.h"
#include "ui/controls/ZEPSliderTipView.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class RecordingDelegate : public ZEPSliderDelegate
{
public:
    std::optional<QString> tipTextForSlider(ZEPSlider &slider) override
    {
        if (!givesTips)
            return std::nullopt;
        return QStringLiteral("%1 dB").arg(slider.value());
    }
    void sliderWillBeginMoving(ZEPSlider &slider) override
    {
        events << QStringLiteral("begin");
        tipAtBegin = slider.tipView() != nullptr;
    }
    void sliderMoved(ZEPSlider &slider) override
    {
        events << QStringLiteral("moved");
        if (ZEPSliderTipView *tip = slider.tipView())
            tipFrames << tip->geometry();
    }
    void sliderDidEndMoving(ZEPSlider &) override { events << QStringLiteral("end"); }

    bool givesTips = true;
    bool tipAtBegin = false;
    QStringList events;
    QList<QRect> tipFrames;
};

class ZEPSliderTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        slider.setRange(0, 100);
        slider.setGeometry(100, 300, 300, 30);
        slider.setDelegate(&delegate);
        slider.setUsesTip(true);
        slider.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider, waitGuardMilliseconds));
    }

    // Drags the knob from its centre by `steps` moves of 20 points.
    void drag(int steps)
    {
        // The knob rectangle is in global coordinates, while mouse events take the slider's own.
        QPoint point = slider.mapFromGlobal(slider.globalKnobRect().center());
        QTest::mousePress(&slider, Qt::LeftButton, {}, point);
        for (int step = 0; step < steps; ++step) {
            // The offset adds up, so three steps end 60 points right of the press.
            point += QPoint(20, 0);
            QMouseEvent move(QEvent::MouseMove, point, slider.mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(&slider, &move);
            tipsDuringDrag << (slider.tipView() != nullptr);
            lastKnob = slider.globalKnobRect();
        }
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, point);
    }

    ZEPSlider slider;
    RecordingDelegate delegate;
    QList<bool> tipsDuringDrag;
    QRect lastKnob;
};

TEST_F(ZEPSliderTests, TellsTheDelegateAndShowsTheTipOnlyDuringADrag)
{
    drag(3);
    EXPECT_EQ(delegate.events, (QStringList{QStringLiteral("begin"), QStringLiteral("moved"), QStringLiteral("moved"),
                                            QStringLiteral("moved"), QStringLiteral("end")}));
    EXPECT_FALSE(delegate.tipAtBegin); // made after the notice
    EXPECT_EQ(tipsDuringDrag, (QList<bool>{true, true, true}));
    EXPECT_EQ(slider.tipView(), nullptr);
}

TEST_F(ZEPSliderTests, TipStaysCentredOverTheMovingKnob)
{
    drag(3);
    // One frame per move; stopping here keeps first() and last() from being called on an empty
    // list.
    ASSERT_EQ(delegate.tipFrames.size(), 3);
    // The frames are read when the move is announced; the knob has moved
    // by then, and the tip follows it.
    EXPECT_LT(delegate.tipFrames.first().center().x(), delegate.tipFrames.last().center().x());
    // QRect centres are whole pixels, so a tip and a knob of unlike width parity can be one pixel
    // apart.
    EXPECT_LE(std::abs(delegate.tipFrames.last().center().x() - lastKnob.center().x()), 1);
    // QRect::bottom() is the last row inside, top + height - 1, so adding 1 gives the knob's first
    // row when the two touch.
    EXPECT_EQ(delegate.tipFrames.last().bottom() + 1, lastKnob.top());
}

TEST_F(ZEPSliderTests, NoTipWithoutTextsOrWhenSwitchedOff)
{
    delegate.givesTips = false;
    drag(2);
    EXPECT_EQ(tipsDuringDrag, (QList<bool>{false, false}));
    delegate.givesTips = true;
    slider.setUsesTip(false);
    // drag() appends to the list, so the first drag's samples have to go before the second.
    tipsDuringDrag.clear();
    drag(2);
    EXPECT_EQ(tipsDuringDrag, (QList<bool>{false, false}));
    // The events were not cleared: two drags without a tip still gave two end notices.
    EXPECT_EQ(delegate.events.count(QStringLiteral("end")), 2);
}

TEST(ZEPSliderTipViewTests, FrameIsAtLeast22WideAndSitsOnTheKnob)
{
    const QRect knob(200, 400, 10, 20);
    struct Case
    {
        QSizeF text;
        QSize expected;
    };
    // Padding adds 14 each way: 6 + 14 = 20 is raised to the least width 22, 80 + 14 = 94 stands,
    // and the height is 12 + 14 = 26 in both.
    const Case cases[] = {{QSizeF(6, 12), QSize(22, 26)}, {QSizeF(80, 12), QSize(94, 26)}};
    for (const Case &c : cases) {
        const QRect frame = ZEPSliderTipView::frameForKnob(knob, c.text);
        EXPECT_EQ(frame.size(), c.expected);
        EXPECT_EQ(frame.bottom() + 1, knob.top()); // the pointer touches the knob
        EXPECT_LE(std::abs(frame.center().x() - knob.center().x()), 1);
    }
}

TEST(ZEPSliderTipViewTests, WidensWithItsTextAndPaintsYellow)
{
    ZEPSliderTipView tip;
    const QRect knob(200, 400, 10, 20);
    for (const QString &text : {QStringLiteral("1"), QStringLiteral("-123.45 dB FS")}) {
        tip.setString(text);
        tip.placeOverKnob(knob);
        const double textWidth = QFontMetricsF(tip.textFont()).horizontalAdvance(text);
        EXPECT_NEAR(tip.width(), std::max(22.0, textWidth + 14), 1.0) << text.toStdString();
        EXPECT_EQ(tip.geometry().bottom() + 1, knob.top());
    }
    const QImage image = tip.grab().toImage();
    EXPECT_EQ(image.pixelColor(4, tip.height() / 2 - 4).red(), 250);
}

} // namespace
