#include "application/MeterSet.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "meters/model/Meter.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

QVariantList meterSetTestMeters(qsizetype count, const QVariantMap &meter)
{
    return QVariantList(count, meter);
}

} // namespace

// The cap on a set's windows counts what every window takes whatever its
// size, and a meter that stores no frame at its kind's default size; the
// sets users have stay well within it.
TEST(MeterSet, WindowBytesCountEveryWindowAndTheDefaultSizeOfThoseWithoutFrames)
{
    const qint64 window = SetDocument::bytesPerWindow;
    const qint64 point = SetDocument::bytesPerWindowPoint;
    EXPECT_EQ(MeterSet::windowBytes({QVariantMap{{"class", "SpectrographMeter"}}}), window + 640 * 320 * point);
    EXPECT_EQ(MeterSet::windowBytes({QVariantMap{{"class", "LevelMeter"}}}), window + 410 * 138 * point);
    EXPECT_EQ(MeterSet::windowBytes({QVariantMap{{"class", "NumericalMeter"}, {"frame", "{{10, 20}, {300, 100}}"}}}),
              window + 300 * 100 * point);
    // A meter that cannot be made gets no window.
    EXPECT_EQ(MeterSet::windowBytes({QVariantMap{{"class", "TeleporterMeter"}}, QVariant(7)}), 0);

    const QVariantList defaultSet = ZEPPropertyList::readFile(QStringLiteral(":/app/defaultSet.plist")).toList();
    ASSERT_FALSE(defaultSet.isEmpty());
    EXPECT_LT(MeterSet::windowBytes(defaultSet), SetDocument::maximumWindowBytes / 20);
    // As many meters as a set may hold, of the kind with the largest
    // windows, none with a frame.
    EXPECT_LT(MeterSet::windowBytes(
                  meterSetTestMeters(SetDocument::maximumMeters, QVariantMap{{"class", "SpectrographMeter"}})),
              SetDocument::maximumWindowBytes);

    // Ninety full-HD windows fit; with a full set's worth of meters
    // without frames besides, they do not.
    const QSizeF screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    ASSERT_TRUE(screen.width() >= 1920 && screen.height() >= 1080) << "the test displays are 1920 x 1080";
    const QVariantMap fullHD{{"class", "NumericalMeter"}, {"frame", "{{0, 0}, {1920, 1080}}"}};
    const qint64 fullHDs = MeterSet::windowBytes(meterSetTestMeters(90, fullHD));
    EXPECT_EQ(fullHDs, 90 * (window + 1920 * 1080 * point));
    ASSERT_LT(fullHDs, SetDocument::maximumWindowBytes);
    EXPECT_GT(MeterSet::windowBytes(
                  meterSetTestMeters(90, fullHD)
                  + meterSetTestMeters(SetDocument::maximumMeters - 90, QVariantMap{{"class", "SpectrographMeter"}})),
              SetDocument::maximumWindowBytes);
}
