#include "audio/ZEPAudioBufferList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/history/PowerBalanceMeter.h"
#include "meters/history/PowerBalanceMeterTrace.h"
#include "meters/history/PowerBalanceMeterTraceLayer.h"
#include "meters/history/PowerBalanceMeterViewController.h"
#include "meters/layers/history/HistoryGridLayer.h"
#include "meters/layers/history/HistoryRulerLayer.h"
#include "meters/model/HistoryEntries.h"
#include "meters/model/MeterCompanions.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/window/MeterPopoverController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowController.h"
#include "ui/layers/ZEPLayerView.h"

#include "support/ControlPresses.h"
#include "support/EventLoopWait.h"
#include "support/HistoryWindow.h"
#include "support/MonoBundleFixture.h"
#include "support/NewMeterWindowFixture.h"
#include "support/Watchdog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

// The power balance meter: the balance of the two signals' powers in
// entries of T frames, the level difference its display reads out, its
// lanes and bars, stored keys, hostile documents and its popover's own
// controls (the controls it shares with the goniometer are in
// TimeDomainPopoverTests).

namespace {

constexpr double balanceRate = 48000;

class PowerBalanceTest : public MonoBundleFixture
{
protected:
    void SetUp() override
    {
        MonoBundleFixture::SetUp();
        right->addChannelIndex(1);
        right->setAvailable(true);
        meter = Meter::make<PowerBalanceMeter>();
        ASSERT_TRUE(meter);
        trace = newTrace();
        meter->insertObject(trace, 0);
        meter->setWidth(300);
    }

    // A trace of channel 0 (X) against channel 1 (Y).
    std::shared_ptr<PowerBalanceMeterTrace> newTrace() const
    {
        auto made = MeterTrace::trace<PowerBalanceMeterTrace>();
        made->setChannelXBundle(mono);
        made->setChannelYBundle(right);
        return made;
    }

    // Renders of a 1 kHz sine, scaled by `x` on channel 0 and `y` on channel 1.
    void feed(Meter &target, double x, double y, quint64 frames, quint64 renders)
    {
        auto block = ZEPAudioBufferList::create(2, frames);
        for (; renders > 0; --renders) {
            for (quint64 i = 0; i < frames; ++i, ++frame_) {
                const double sample = std::sin(2 * std::numbers::pi * 1000 * double(frame_) / balanceRate);
                block->channel(0)[i] = float(x * sample);
                block->channel(1)[i] = float(y * sample);
            }
            target.analyze(*block);
        }
    }

    std::shared_ptr<Bundle> right = Bundle::bundle();
    std::shared_ptr<PowerBalanceMeter> meter;
    std::shared_ptr<PowerBalanceMeterTrace> trace;

private:
    quint64 frame_ = 0;
};

} // namespace

// Each row: the RMS of X and of Y; the balance of their powers.
TEST_F(PowerBalanceTest, TheBalanceComesFromThePowersOfTheTwoSignals)
{
    ASSERT_TRUE(meter->initializeForSampleRate(balanceRate, 512));
    const struct
    {
        double x, y;
        float balance;
    } rows[] = {
        {0.5, 0.5, 0.0f},  {1.0, 0.5, 0.6f},  {0.5, 1.0, -0.6f}, {std::numbers::sqrt2 / 2, 0.5, 1.0f / 3},
        {0.0, 0.5, -1.0f}, {0.25, 0.0, 1.0f}, {0.0, 0.0, 0.0f},  {1.0, 1.0 / 3, 0.8f},
    };
    for (const auto &row : rows) {
        trace->clearUnderTracesLock();
        feed(*meter, row.x, row.y, 512, 4);
        EXPECT_EQ(trace->history().countOfAppends(), 4u);
        EXPECT_NEAR(trace->value().toFloat(), row.balance, 1e-5) << row.x << " : " << row.y;
    }
    // The same signal on both sides balances exactly.
    trace->setChannelYBundle(mono);
    feed(*meter, 0.7, 0.0, 512, 2);
    EXPECT_EQ(trace->value().toFloat(), 0.0f);
}

// A source whose bundle is gone or has two channels is silent at once:
// its ring does not serve the older frames again a second later.
TEST_F(PowerBalanceTest, ASourceOfNoOneChannelBundleIsSilent)
{
    auto stereo = Bundle::bundle();
    stereo->addChannelIndex(0);
    stereo->addChannelIndex(1);
    stereo->setAvailable(true);
    ASSERT_TRUE(meter->initializeForSampleRate(balanceRate, 512));
    for (const auto &source : {stereo, std::shared_ptr<Bundle>()}) {
        trace->setChannelXBundle(mono);
        feed(*meter, 0.5, 0.25, 512, 200); // two seconds, more than the ring holds
        EXPECT_NEAR(trace->value().toFloat(), 0.6f, 1e-5);
        trace->setChannelXBundle(source);
        for (int render = 0; render < 150; ++render) {
            feed(*meter, 0.5, 0.25, 512, 1);
            ASSERT_FLOAT_EQ(trace->value().toFloat(), -1.0f) << "render " << render << (source ? " stereo" : " none");
        }
    }
}

// The readout: the level difference of X over Y; RMS ratios 1, 2 and 3
// read 0, 6.02 and 9.54 dB, as 20 log10 of the ratio says.
TEST_F(PowerBalanceTest, ABalanceReadsAsTheLevelDifferenceOfItsChannels)
{
    ASSERT_TRUE(meter->initializeForSampleRate(balanceRate, 512));
    for (const double ratio : {1.0, 2.0, 3.0, 0.5, 10.0}) {
        trace->clearUnderTracesLock();
        feed(*meter, 0.9, 0.9 / ratio, 512, 2);
        const double decibels = PowerBalanceMeterTrace::decibelsForBalance(trace->value().toFloat());
        EXPECT_NEAR(decibels, 20 * std::log10(ratio), 1e-3) << ratio;
    }
    EXPECT_NEAR(PowerBalanceMeterTrace::decibelsForBalance(0.6), 6.0206, 1e-4);
    EXPECT_NEAR(PowerBalanceMeterTrace::decibelsForBalance(0.8), 9.5424, 1e-4);
    EXPECT_NEAR(PowerBalanceMeterTrace::decibelsForBalance(-1.0 / 3), -3.0103, 1e-4) << "2:1 in power";
    EXPECT_EQ(PowerBalanceMeterTrace::decibelsForBalance(1), INFINITY);
    EXPECT_EQ(PowerBalanceMeterTrace::decibelsForBalance(-2), -INFINITY);
    EXPECT_EQ(PowerBalanceMeterTrace::decibelsForBalance(0), 0);
}

// Each row: speed, render length, renders; the entries they complete. A
// render that completes two entries appends the older first.
TEST_F(PowerBalanceTest, EveryTFramesMakeOneEntryAndASpeedChangeStartsAgain)
{
    const struct
    {
        double speed;
        quint64 frames, renders, entries;
    } rows[] = {{0, 512, 4, 4}, {0, 1024, 3, 6}, {0, 256, 4, 2}, {1, 512, 2, 4}, {-1, 1024, 4, 2}, {9, 32, 1, 32}};
    for (const auto &row : rows) {
        meter->setSpeed(row.speed);
        ASSERT_TRUE(meter->initializeForSampleRate(balanceRate, 1024));
        EXPECT_EQ(trace->history().countOfAppends(), 0u) << "a speed change empties the history";
        EXPECT_EQ(trace->blockLength(), meter->framesPerEntry());
        feed(*meter, 0.5, 0.25, row.frames, row.renders);
        EXPECT_EQ(trace->history().countOfAppends(), row.entries) << "speed " << row.speed << ", " << row.frames;
        ASSERT_TRUE(meter->uninitialize());
        meter->setSpeed(3);
    }

    meter->setSpeed(0);
    ASSERT_TRUE(meter->initializeForSampleRate(balanceRate, 1024));
    auto block = ZEPAudioBufferList::create(2, 1024);
    for (quint64 i = 0; i < 1024; ++i) {
        const float sample = i % 2 ? 0.5f : -0.5f;
        block->channel(i < 512 ? 0 : 1)[i] = sample; // X alone, then Y alone
    }
    meter->analyze(*block);
    const HistoryEntries &entries = trace->history();
    ASSERT_EQ(entries.displayCount(), 300u);
    EXPECT_FLOAT_EQ(entries.displayEntry(298), 1.0f) << "the older entry first";
    EXPECT_FLOAT_EQ(entries.displayEntry(299), -1.0f);
    EXPECT_FLOAT_EQ(entries.displayEntry(297), 0.0f);
}

// The axis of one trace: a balance stands at (1 + b x 32^zoom) / 2 of the
// height, and the crosshairs read the level difference it stands for.
TEST_F(PowerBalanceTest, TheReadoutTakesTheZoomAndTheLaneUnderThePointer)
{
    ASSERT_TRUE(meter->initializeForSampleRate(balanceRate, 512));
    PowerBalanceMeterViewController view;
    view.setMeter(meter.get());
    EXPECT_DOUBLE_EQ(view.positionForEntry(0.5f), 0.75) << "a bar of +0.5 rises a quarter of the height";
    EXPECT_DOUBLE_EQ(view.positionForEntry(-1), 0);
    EXPECT_DOUBLE_EQ(view.pointsPerSecond(), 93.75);
    const struct
    {
        double zoom, height;
        float decibels;
    } rows[] = {{0, 0.5, 0.0f},    {0, 0.75, 4.7712f}, {0, 0.25, -4.7712f}, {0, 0.8, 6.0206f},
                {1, 1.0, 0.2716f}, {1, 0.5, 0.0f},     {0, 1.0, INFINITY}};
    for (const auto &row : rows) {
        meter->setZoom(row.zoom);
        const auto decibels = float(PowerBalanceMeterTrace::decibelsForBalance(view.balanceForLaneHeight(row.height)));
        if (std::isinf(row.decibels))
            EXPECT_EQ(decibels, row.decibels);
        else
            EXPECT_NEAR(decibels, row.decibels, 1e-3) << row.zoom << " at " << row.height;
    }
    meter->setZoom(0);
    for (const double ratio : {1.0, 2.0, 3.0}) {
        trace->clearUnderTracesLock();
        feed(*meter, 0.9, 0.9 / ratio, 512, 2);
        const double height = view.positionForEntry(trace->value().toFloat());
        EXPECT_NEAR(PowerBalanceMeterTrace::decibelsForBalance(view.balanceForLaneHeight(height)),
                    20 * std::log10(ratio), 1e-3)
            << "the bar of a ratio of " << ratio;
    }
    EXPECT_TRUE(view.rulerLabels().empty());
    view.setMeter(nullptr);
}

// Each row: stored settings and what the meter or trace takes from them.
TEST_F(PowerBalanceTest, StoredKeysAndTheirOlderForms)
{
    const struct
    {
        QVariantMap stored;
        bool separate;
        double zoom, speed;
    } meters[] = {
        {{{"displaySeparate", false}, {"zoom", 0.5}, {"speed", 2.0}}, false, 0.5, 2},
        {{{"Combine Mode", 1}, {"Speed", -1.0}}, false, 0, -1},
        {{{"Combine Mode", 0}, {"displaySeparate", false}}, true, 0, 0},
        {{{"zoom", 1e300}, {"speed", 1e300}}, true, 1, 9},
        {{{"zoom", -3.0}, {"speed", -1e300}}, true, 0, -1},
        {{{"zoom", "near"}, {"displaySeparate", "yes"}}, true, 0, 0},
    };
    for (const auto &row : meters) {
        auto stored = Meter::make<PowerBalanceMeter>();
        QVariantMap properties = row.stored;
        properties.insert(QStringLiteral("class"), QStringLiteral("PowerBalanceMeter"));
        ASSERT_TRUE(stored->setProperties(properties));
        const std::string what = QVariant(row.stored).toString().toStdString();
        EXPECT_EQ(stored->isDisplaySeparate(), row.separate) << what;
        EXPECT_DOUBLE_EQ(stored->zoom(), row.zoom) << what;
        EXPECT_DOUBLE_EQ(stored->speed(), row.speed) << what;
        auto copy = Meter::make<PowerBalanceMeter>();
        ASSERT_TRUE(copy->setProperties(stored->properties()));
        EXPECT_EQ(copy->isDisplaySeparate(), stored->isDisplaySeparate());
        EXPECT_DOUBLE_EQ(copy->zoom(), stored->zoom());
    }

    auto stored = MeterTrace::trace<PowerBalanceMeterTrace>();
    EXPECT_EQ(stored->color(), QColor::fromRgbF(0, 1, 0, 1)) << "green by default";
    stored->setProperties({{"color", QVariantMap{{"red", 1.0}, {"green", 0.0}, {"blue", 0.0}, {"alpha", 0.5}}},
                           {"delayTime", 0.25},
                           {"delayChannelX", true}});
    EXPECT_EQ(stored->color().redF(), 1.0);
    EXPECT_EQ(stored->color().greenF(), 0.0);
    EXPECT_NEAR(stored->color().alphaF(), 0.5, 1e-3) << "half transparent";
    auto copy = MeterTrace::trace<PowerBalanceMeterTrace>();
    copy->setProperties(stored->properties());
    EXPECT_EQ(copy->color(), stored->color());
    EXPECT_DOUBLE_EQ(copy->delayTime(), 0.25);
    EXPECT_TRUE(copy->isDelayChannelX());
    for (const char *absent : {"gain", "combine", "measurement", "fill", "gradient", "lineWidth"})
        EXPECT_FALSE(stored->properties().contains(QLatin1String(absent))) << absent;
}

// Hostile documents: whatever a stored meter or trace says, a second of
// audio is analysed in time, within the ring, and the settings stay in range.
TEST_F(PowerBalanceTest, HostileDocumentsNeitherHangNorOverrun)
{
    const QVariantMap documents[] = {
        {{"speed", 1e300}}, {{"speed", -1e300}}, {{"Speed", -30.0}},
        {{"speed", NAN}},   {{"zoom", NAN}},     {{"zoom", 1e300}},
    };
    const QVariantMap traceDocuments[] = {
        {{"delayTime", 1e12}},
        {{"delayTime", -1.0}},
        {{"Delay Time", NAN}},
        {{"delayTime", 1e300}, {"delayChannelX", true}},
        {{"color", QVariantMap{{"red", NAN}}}, {"channelXBundle", QVariantMap{{"description", 7}}}},
    };
    for (const QVariantMap &document : documents) {
        for (const QVariantMap &traceDocument : traceDocuments) {
            const std::string what = (QVariant(document).toString() + QVariant(traceDocument).toString()).toStdString();
            auto hostile = Meter::make<PowerBalanceMeter>();
            QVariantMap properties = document;
            properties.insert(QStringLiteral("class"), QStringLiteral("PowerBalanceMeter"));
            ASSERT_TRUE(hostile->setProperties(properties));
            hostile->setWidth(1e9);
            auto hostileTrace = newTrace();
            hostileTrace->setProperties(traceDocument);
            hostile->insertObject(hostileTrace, 0);
            {
                Watchdog watchdog(std::chrono::seconds(60), what);
                ASSERT_TRUE(hostile->initializeForSampleRate(balanceRate, 512));
                feed(*hostile, 0.5, 0.25, 512, quint64(balanceRate) / 512);
            }
            EXPECT_LE(hostileTrace->history().displayCount(), HistoryEntries::capacity) << what;
            EXPECT_TRUE(hostile->speed() >= -1 && hostile->speed() <= 9) << what;
            EXPECT_TRUE(hostile->zoom() >= 0 && hostile->zoom() <= 1) << what;
            EXPECT_TRUE(hostileTrace->delayTime() >= 0 && hostileTrace->delayTime() <= 1) << what;
            EXPECT_TRUE(std::isfinite(hostileTrace->value().toFloat())) << what;
        }
    }
}

namespace {
using PowerBalanceWindowTest = PowerBalanceTest;
} // namespace

// In its window the traces stand in lanes from the top down (or all over
// the full height), each with a centre line, and draw their entries as
// bars in their colour: up for X stronger, down for Y.
TEST_F(PowerBalanceWindowTest, TracesStandInLanesAndDrawBarsAroundTheirCentres)
{
    HistoryWindow<PowerBalanceMeter> window(QStringLiteral("PowerBalanceMeter"));
    ASSERT_TRUE(window.meter());
    PowerBalanceMeter &balance = *window.meter();
    auto upper = newTrace();
    auto lower = newTrace();
    lower->setChannelXBundle(right);
    lower->setChannelYBundle(mono);
    lower->setColor(Qt::red);
    upper->setColor(QColor(0, 255, 0));
    balance.insertObject(upper, 0);
    balance.insertObject(lower, 1);
    balance.setRulerSize(QStringLiteral("small"));
    balance.setDisplaySeparate(true);
    ASSERT_TRUE(window.companions());
    EXPECT_EQ(window.companions()->windowController()->defaultSize(), QSize(480, 240));
    ASSERT_TRUE(window.show());
    auto &view = *window.viewController<PowerBalanceMeterViewController>();
    ASSERT_EQ(view.traceLayers().size(), 2u);
    EXPECT_FALSE(view.traceLayers().front()->indicator()) << "no marker";
    EXPECT_TRUE(view.levelRulerLayer()->isHidden());
    const QRectF area = view.meterLayer()->frame();
    EXPECT_DOUBLE_EQ(area.x(), 0);
    EXPECT_DOUBLE_EQ(area.width(), view.view()->layer()->bounds().width()) << "the full width";
    const double height = view.meterLayer()->bounds().height();
    EXPECT_DOUBLE_EQ(view.traceLayers()[0]->frame().y(), height / 2) << "the first trace in the top lane";
    EXPECT_DOUBLE_EQ(view.traceLayers()[1]->frame().y(), 0);
    EXPECT_EQ(view.gridPositions(), (std::vector<double>{0.75, 0.25}));
    EXPECT_NEAR(view.levelForPosition(height * 0.875), 4.7712, 1e-3) << "three quarters up the top lane";
    EXPECT_NEAR(view.levelForPosition(height * 0.125), -4.7712, 1e-3) << "a quarter up the bottom lane";

    ASSERT_TRUE(balance.initializeForSampleRate(balanceRate, 512));
    feed(balance, 0.5, 0.25, 512, 40); // +0.6 on the upper trace, -0.6 on the lower
    ZEPLayerView *layerView = view.view();
    const quint64 frames = layerView->frameCount();
    view.updateWithDuration(1.0 / 60);
    ASSERT_TRUE(spinMainLoopUntil([&] { return layerView->frameCount() > frames; }));
    const QImage image = layerView->grabFramebuffer();
    const qreal ratio = layerView->devicePixelRatioF();
    const double top = view.view()->layer()->bounds().height() - view.meterLayer()->frame().bottom();
    // Image rows run down from the view's top; lanes are `height / 2` tall.
    const auto pixel = [&](double x, double fromTop) {
        return image.pixelColor(int(x * ratio), int((top + fromTop) * ratio));
    };
    const double x = area.width() - 3;
    const double lane = height / 2;
    EXPECT_GT(pixel(x, lane * 0.5 - lane * 0.2).green(), 200) << "the upper bar rises from its centre";
    EXPECT_LT(pixel(x, lane * 0.5 + lane * 0.2).green(), 100) << "and not below it";
    EXPECT_GT(pixel(x, lane * 1.5 + lane * 0.2).red(), 200) << "the lower bar falls from its centre";
    EXPECT_LT(pixel(x, lane * 1.5 - lane * 0.2).red(), 100) << "and not above it";

    // The time ruler above the area: its first label, "1s", centred a
    // second (93.75 points at speed 0) left of the right edge; no "0s".
    int rightmostText = -1;
    for (int column = 0; column < image.width(); ++column)
        for (int row = 0; row < int(top * ratio); ++row)
            if (image.pixelColor(column, row).lightness() > 60)
                rightmostText = column;
    const double firstLabel = area.width() - 93.75;
    EXPECT_GT(rightmostText / ratio, firstLabel) << "the label reaches right of its second";
    EXPECT_LT(rightmostText / ratio, firstLabel + 20) << "and nothing stands right of it";

    balance.setDisplaySeparate(false);
    ASSERT_TRUE(spinMainLoopUntil([&] { return view.traceLayers()[0]->frame().height() == height; }));
    EXPECT_EQ(view.traceLayers()[1]->frame(), view.meterLayer()->bounds()) << "every trace over the full height";
    EXPECT_EQ(view.gridPositions(), (std::vector<double>{0.5}));
}

// The popover's own controls: the display segments, the zoom slider and
// the delay shown in the user's unit.
TEST_F(PowerBalanceTest, ThePopoverEditsDisplayZoomAndTheDelayInItsUnit)
{
    MeterCompanions::setFactory(nullptr);
    auto controller = MeterPopoverController::popoverControllerForMeterClass(QStringLiteral("PowerBalanceMeter"));
    ASSERT_TRUE(controller);
    controller->setMeter(meter.get());
    controller->loadView();
    std::unique_ptr<QWidget> view(controller->view());
    const auto button = [&](const char *name) { return view->findChild<QPushButton *>(QLatin1String(name)); };
    auto *zoom = view->findChild<QSlider *>(QStringLiteral("zoomSlider"));
    auto *speed = view->findChild<QSlider *>(QStringLiteral("speedSlider"));
    auto *delay = view->findChild<QLineEdit *>(QStringLiteral("traceDelayTimeText"));
    auto *units = view->findChild<QComboBox *>(QStringLiteral("traceDelayTimeUnitsPopup"));
    ASSERT_TRUE(zoom && speed && delay && units && button("displayControl0") && button("traceDelayChannelControl1"));
    using namespace ControlPresses;
    press(button("displayControl0"));
    EXPECT_FALSE(meter->isDisplaySeparate()) << "segment 0 draws every trace over the full height";
    press(button("displayControl1"));
    EXPECT_TRUE(meter->isDisplaySeparate());
    slide(zoom, 50);
    EXPECT_DOUBLE_EQ(meter->zoom(), 0.5);
    EXPECT_EQ(zoom->maximum(), 100);
    meter->setZoom(0.25);
    EXPECT_EQ(zoom->value(), 25);
    EXPECT_EQ(speed->minimum(), -10);

    choose(units, "ms");
    trace->setDelayTime(0.01);
    EXPECT_EQ(delay->text(), "10");
    choose(units, "m");
    EXPECT_EQ(delay->text(), "3.4029") << "a new unit converts the shown delay";
    EXPECT_DOUBLE_EQ(trace->delayTime(), 0.01);
    choose(units, "ft");
    EXPECT_EQ(delay->text(), "11.16437");
    choose(units, "m");
    type(delay, "1");
    EXPECT_DOUBLE_EQ(trace->delayTime(), 1 / 340.29);
    press(button("traceDelayChannelControl1"));
    EXPECT_FALSE(trace->isDelayChannelX()) << "segment 1 delays Y";
    view.reset();
    controller->setMeter(nullptr);
    ZEPUserDefaults::standardUserDefaults().removeObjectForKey(DefaultsKey::delayUnits);
}

namespace {

using PowerBalanceFromTheMenu = NewMeterWindowFixture;

} // namespace

// A new Power Balance meter from the menu, on the default input (the same
// tone on both channels), draws its trace on the centre line, where a
// balance of 0 belongs; with its Y source silent the bars reach the top.
TEST_F(PowerBalanceFromTheMenu, DrawsItsTraceWhereTheBalanceIs)
{
    QAction *item = menuItem(QStringLiteral("createMeter:"), QStringLiteral("PowerBalanceMeter"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    auto *balance = dynamic_cast<PowerBalanceMeter *>(delegate->meters().back().get());
    ASSERT_NE(balance, nullptr);
    ASSERT_EQ(balance->countOfTraces(), 1U);
    auto trace = std::dynamic_pointer_cast<PowerBalanceMeterTrace>(balance->objectInTracesAtIndex(0));
    ASSERT_TRUE(trace);
    auto *view = dynamic_cast<PowerBalanceMeterViewController *>(
        dynamic_cast<MeterWindowCompanions *>(balance->companions())->viewController());
    ASSERT_NE(view, nullptr);
    ZEPLayerView *layerView = view->view();
    ASSERT_TRUE(spinMainLoopUntil([&] { return trace->history().displayCount() > 4; }))
        << "the default input reaches the trace";
    // Whether the entries the checked column and its neighbours show all
    // lie in the range given: the column is the second newest, and the
    // newest alone says nothing of it.
    const auto newestWithin = [&](float low, float high) {
        const HistoryEntries &entries = trace->history();
        const quint64 count = entries.displayCount();
        if (count < 4)
            return false;
        for (quint64 i = count - 4; i < count; ++i)
            if (!(entries.displayEntry(i) >= low && entries.displayEntry(i) <= high))
                return false;
        return true;
    };
    EXPECT_TRUE(newestWithin(-0.01f, 0.01f)) << "the same tone on both channels";

    ASSERT_TRUE(spinMainLoopUntil([&] { return layerView->isVisible() && layerView->frameCount() > 0; }));
    // A frame painted now, after the display link's call that takes in
    // the entries read so far (made here, so the frame cannot predate
    // them); a steady balance draws no frame of its own.
    const auto image = [&] {
        view->updateWithDuration(1.0 / 60);
        return layerView->grabFramebuffer();
    };
    const qreal ratio = layerView->devicePixelRatioF();
    const QRectF area = view->meterLayer()->frame(); // y-up in the view's layer
    const double viewHeight = layerView->layer()->bounds().height();
    // The image row of a balance, and the second newest column.
    const auto rowOf = [&](double value) {
        return int((viewHeight - area.y() - area.height() * view->positionForEntry(float(value))) * ratio);
    };
    const int column = int((area.right() - 2) * ratio);
    const auto isTrace = [](QColor c) { return c.green() > 150 && c.red() < 100 && c.blue() < 100; };
    QImage drawn = image();
    const int centre = rowOf(0);
    EXPECT_TRUE(isTrace(drawn.pixelColor(column, centre)) || isTrace(drawn.pixelColor(column, centre - 1)))
        << "the trace on the centre line";

    trace->setChannelYBundle(Bundle::bundle()); // silent: X alone, +1
    ASSERT_TRUE(spinMainLoopUntil([&] { return newestWithin(0.99f, 1.0f); }));
    drawn = image();
    EXPECT_TRUE(isTrace(drawn.pixelColor(column, rowOf(0.5)))) << "a bar up from the centre";
    EXPECT_FALSE(isTrace(drawn.pixelColor(column, rowOf(-0.5)))) << "and none below it";
}
