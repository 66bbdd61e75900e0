/*
 * Creates the four spectrum meters by triggering their menu items, then checks the meters the
 * delegate holds, the trace of each and its visible window. The class list sets the order
 * throughout: meter i must be of class i, which is why the fixed indices 1 and 3 later pick the
 * high-end and spectrogram meters. Both need a width before their traces can be measured, so the
 * test runs the main loop until the widths are there.
 */
#include "meters/spectrum/highend/HighEndMeter.h"
#include "meters/spectrum/highend/HighEndMeterTrace.h"
#include "meters/spectrum/spectrogram/SpectrogramMeter.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterTrace.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "support/EventLoopWait.h"
#include "support/NewMeterWindowFixture.h"
#include "ui/application/ZEPApplication.h"
#include "ui/commands/ZEPCommand.h"

#include <QAction>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using SpectrumMeterWindowTest = NewMeterWindowFixture;

// Each spectrum meter comes from its menu item with its default preset's
// trace in a window of its size; the high-end and spectrogram views give
// their meters the width their traces lay bands and columns on.
TEST_F(SpectrumMeterWindowTest, NewSpectrumMetersFromTheMenuMeasureInTheirWindows)
{
    const QStringList classes{"SpectrographMeter", "HighEndMeter", "LowEndMeter", "SpectrogramMeter"};
    for (const QString &meterClass : classes) {
        QAction *item = menuItem(QStringLiteral("createMeter:"), meterClass);
        ASSERT_NE(item, nullptr) << meterClass.toStdString();
        item->trigger();
    }
    ASSERT_EQ(delegate->countOfMeters(), quint64(classes.size()));
    for (qsizetype i = 0; i < classes.size(); ++i) {
        const auto &meter = delegate->meters()[std::size_t(i)];
        EXPECT_EQ(meter->className(), classes[i]);
        ASSERT_EQ(meter->countOfTraces(), 1u);
        EXPECT_EQ(meter->objectInTracesAtIndex(0)->className(), classes[i] + QStringLiteral("Trace"));
        MeterWindow *window = dynamic_cast<MeterWindowCompanions *>(meter->companions())->window();
        ASSERT_TRUE(window->isVisible());
    }
    auto *highEnd = dynamic_cast<HighEndMeter *>(delegate->meters()[1].get());
    auto *spectrogram = dynamic_cast<SpectrogramMeter *>(delegate->meters()[3].get());
    // Fatal, because the wait below dereferences both pointers.
    ASSERT_TRUE(highEnd && spectrogram);
    EXPECT_TRUE(spinMainLoopUntil([&] { return highEnd->width() > 0 && spectrogram->width() > 0; }));
    const auto &high = dynamic_cast<HighEndMeterTrace &>(*highEnd->objectInTracesAtIndex(0));
    // One band for each whole point of width, up to 2048: a width of 640.5 gives 640 bands, and
    // one of 3000 gives 2048.
    EXPECT_EQ(high.bandCount(), quint64(std::min(highEnd->width(), 2048.0)));
    const auto &picture = dynamic_cast<SpectrogramMeterTrace &>(*spectrogram->objectInTracesAtIndex(0));
    EXPECT_GT(picture.bitmapSize().width(), 0) << "the stream's initialisation gave it a rate";
}
