#include "meters/measure/ScrollingHistoryMeter.h"

#include "meters/layers/base/TraceAppearance.h"

#include <gtest/gtest.h>

// Every scrolling history keeps the stored form it had: grid and ruler
// size for all, speed and label size only where the meter has them (the
// loudness history scrolls at a fixed pace and names no traces), the
// width never; older documents' keys read alike.
TEST(ScrollingHistoryMeter, EachMemberKeepsItsStoredForm)
{
    const struct
    {
        const char *className;
        bool speedAndLabels;
    } members[] = {{"LevelHistoryMeter", true}, {"LeqMeter", true},         {"PowerBalanceMeter", true},
                   {"WaveformMeter", true},     {"CorrelationMeter", true}, {"LUHistoryMeter", false}};
    for (const auto &member : members) {
        SCOPED_TRACE(member.className);
        const std::shared_ptr<Meter> meter = Meter::meterWithClassName(QLatin1String(member.className));
        auto *history = dynamic_cast<ScrollingHistoryMeter *>(meter.get());
        ASSERT_TRUE(history);
        history->setWidth(300);
        const QVariantMap stored = history->properties();
        EXPECT_TRUE(stored.contains(ScrollingHistoryMeter::Key::showGrid));
        EXPECT_TRUE(stored.contains(ScrollingHistoryMeter::Key::rulerSize));
        EXPECT_EQ(stored.contains(ScrollingHistoryMeter::Key::speed), member.speedAndLabels);
        EXPECT_EQ(stored.contains(ScrollingHistoryMeter::Key::labelSize), member.speedAndLabels);
        EXPECT_FALSE(stored.contains(ScrollingHistoryMeter::Key::width));

        ASSERT_TRUE(history->setProperties({{"class", member.className},
                                            {"showGrid", false},
                                            {"Speed", 2.0},
                                            {"showRulers", true},
                                            {"showLabels", true},
                                            {"textSize", 12}}));
        EXPECT_FALSE(history->showGrid());
        EXPECT_EQ(history->rulerSize(), "large");
        EXPECT_EQ(history->speed(), member.speedAndLabels ? 2.0 : 0.0);
        EXPECT_EQ(TraceAppearance::labelSize(meter.get()), member.speedAndLabels ? "large" : "");
    }
}
