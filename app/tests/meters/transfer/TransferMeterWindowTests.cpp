/*
 * Opens real meter windows for three kinds of transfer meter and checks what a user would see:
 * ruler labels, grid rows, crosshair readouts, trace levels and rendered pixels. The fixture
 * installs the window companions, creates a meter by class name and waits for the event loop to
 * lay out and draw its window. Tests then reach the view controller and its layers through the
 * meter's companions. Traces compare one noise signal with itself, so the expected result is known
 * without reference data. A test that opens a second meter must first drop the current one and
 * reinstall the companions factory.
 */
#include "audio/ZEPAudioBufferList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/layers/frequency/AmplitudeRulerLayer.h"
#include "meters/layers/frequency/FrequencyGridLayer.h"
#include "meters/layers/frequency/SpectrumTraceLayer.h"
#include "meters/layers/labels/CrosshairsLayer.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/transfer/CoherenceMeterTrace.h"
#include "meters/transfer/CoherenceMeterViewController.h"
#include "meters/transfer/ComparePhaseMeterTrace.h"
#include "meters/transfer/CompareSpectraMeter.h"
#include "meters/transfer/CompareSpectraMeterTrace.h"
#include "meters/transfer/TransferMeterViewController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "support/EventLoopWait.h"
#include "support/MonoBundleFixture.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

// Holds one meter at a time. The accessors dereference it and cast its companions without checks,
// so they may be used only between a successful open() and the next meter.reset().
class TransferWindowTest : public MonoBundleFixture
{
protected:
    void SetUp() override
    {
        MeterWindowCompanions::install();
        ZEPUserDefaults::standardUserDefaults().registerDefaults({{DefaultsKey::gridBrightness, 0.21}});
        MonoBundleFixture::SetUp();
    }
    void TearDown() override
    {
        // The meter goes first, while the factory is still set. Sending the DeferredDelete events
        // then destroys objects queued with deleteLater(), so none of them lingers into the next
        // test.
        meter.reset();
        MeterCompanions::setFactory(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A meter of the class in a shown window without rulers' margins but
    // the value ruler's, laid out.
    void open(const char *meterClass)
    {
        // The ASSERT macros return from the enclosing function without a value, which is why this
        // helper and addTraceFedWithNoise() return void.
        meter = Meter::meterWithClassName(QLatin1String(meterClass));
        ASSERT_TRUE(meter);
        ASSERT_TRUE(meter->init());
        window().setFrame({100, 100, 640, 340});
        dynamic_cast<TransferMeter &>(*meter).setRulerSize(QStringLiteral("medium"));
        window().show();
        ZEPLayerView &view = *window().contentView();
        ASSERT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > 0 && view.width() > 0; }));
        // A drawn frame alone does not prove that the ruler has its room. The plot's left edge at
        // exactly 17 marks the finished layout for the "medium" ruler size, so changing that size
        // means changing this number too.
        ASSERT_TRUE(spinMainLoopUntil([&] { return controller().meterLayer()->frame().left() == 17; }));
    }

    MeterWindowCompanions &companions() const { return *dynamic_cast<MeterWindowCompanions *>(meter->companions()); }
    MeterWindow &window() const { return *companions().window(); }
    TransferMeterViewController &controller() const
    {
        return *dynamic_cast<TransferMeterViewController *>(companions().viewController());
    }
    QStringList rulerTexts() const
    {
        QStringList texts;
        for (const auto &label : controller().amplitudeRuler()->placedLabels())
            texts << label.text;
        return texts;
    }

    // A trace of the meter's kind on X = Y (the same bundle), fed noise.
    void addTraceFedWithNoise()
    {
        // The trace class name is derived from the meter's: "CoherenceMeter" gives
        // "CoherenceMeterTrace". An unknown name or a trace of another family ends in a null
        // pointer, caught by the assertion below.
        auto trace =
            std::dynamic_pointer_cast<TransferMeterTrace>(MeterTrace::traceWithClassName(meter->className() + "Trace"));
        ASSERT_TRUE(trace);
        trace->setChannelXBundle(mono);
        trace->setChannelYBundle(mono);
        trace->setResolution(10);
        ASSERT_TRUE(trace->initializeForSampleRate(48000, 512));
        // The fixed seed repeats the same noise on each run.
        std::mt19937 generator(5);
        std::normal_distribution<float> normal(0.0f, 0.25f);
        auto block = ZEPAudioBufferList::create(1, 512);
        // Eight blocks of 512 make 4096 samples, about 85 ms at 48 kHz. The one buffer is refilled
        // before each analyze() call.
        for (int blocks = 0; blocks < 8; ++blocks) {
            for (quint64 i = 0; i < 512; ++i)
                block->channel(0)[i] = normal(generator);
            trace->analyze(*block);
        }
        // The trace joins the meter only after it has been fed; the current count as index appends
        // it.
        meter->insertObject(trace, meter->countOfTraces());
    }

    std::shared_ptr<Meter> meter;
};

} // namespace

// Each kind's value ruler, rows and crosshair readouts, across the plot
// from the bottom (0) to the top edge. The ruler's labels below the middle
// carry their minus sign.
TEST_F(TransferWindowTest, EachKindLabelsAndReadsItsValueAxis)
{
    const struct
    {
        const char *meterClass;
        QStringList labels; // every label the ruler may place, bottom first
        // The two extreme labels get no grid row: nine possible labels leave 7 rows, five leave 3.
        std::size_t rows;
        QString yUnits;
        // Readouts carry no minus sign. The difference meter names the louder side instead, [X]
        // above the middle and [Y] at or below it, while phase reads 180 at both ends. quarterUp
        // is measured from the middle, at 3/4 of the height: -24 + 0.75 * 48 = 12.
        QString bottom, middle, quarterUp, top, bottomToTop, x0;
    } kinds[] = {
        {"CompareSpectraMeter",
         {"-24 dB", "-18 dB", "-12 dB", "-6 dB", "0 dB", "6 dB", "12 dB", "18 dB", "24 dB"},
         7,
         "dB",
         "24 [Y]",
         "0 [Y]",
         "12 [X]",
         "24 [X]",
         "\u0394 48",
         "20.0 Hz"},
        {"CoherenceMeter",
         {"0.00", "0.25", "0.50", "0.75", "1.00"},
         3,
         "",
         "0.00",
         "0.50",
         "0.75",
         "1.00",
         "\u0394 1.00",
         "20.0"},
        {"ComparePhaseMeter",
         {"-180\u00b0", "-135\u00b0", "-90\u00b0", "-45\u00b0", "0\u00b0", "45\u00b0", "90\u00b0", "135\u00b0",
          "180\u00b0"},
         7,
         "\u00b0",
         "180",
         "0",
         "90",
         "180",
         "\u0394 360",
         "20.0"},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.meterClass);
        open(kind.meterClass);
        TransferMeterViewController &view = controller();
        const QStringList placed = rulerTexts();
        ASSERT_GE(placed.size(), 2);
        EXPECT_EQ(placed.front(), kind.labels.front());
        qsizetype next = 0;
        // The ruler may skip labels but not reorder or repeat them, since each search starts after
        // the previous match. Placing -24, -12 and 0 dB matches indices 0, 2 and 4 and passes.
        for (const QString &text : placed) {
            next = kind.labels.indexOf(text, next);
            ASSERT_GE(next, 0) << text.toStdString() << " out of order";
            ++next;
        }
        const auto lines = view.gridLayer()->drawnLines();
        ASSERT_TRUE(lines);
        EXPECT_EQ(lines->second.size(), kind.rows);

        const QRectF plot = view.crosshairsLayer()->bounds();
        const double h = plot.height();
        EXPECT_EQ(view.stringForYUnits(), kind.yUnits);
        EXPECT_EQ(view.stringForXUnits(), "Hz");
        EXPECT_EQ(view.stringForYPosition(0), kind.bottom);
        EXPECT_EQ(view.stringForYPosition(h / 2), kind.middle);
        EXPECT_EQ(view.stringForYPosition(h * 3 / 4), kind.quarterUp);
        EXPECT_EQ(view.stringForYPosition(h), kind.top);
        EXPECT_EQ(view.stringForDeltaY1Position(h, 0), kind.bottomToTop);
        EXPECT_EQ(view.stringForDeltaY1Position(0, h), kind.bottomToTop) << "either order";
        EXPECT_EQ(view.stringForXPosition(0), kind.x0);
        // The axis runs from 20 Hz to 24000 Hz, half of a 48 kHz rate, hence 23980.
        EXPECT_EQ(view.stringForDeltaX1Position(0, plot.width()), "\u0394 23980.0");
        // Each kind gets a fresh window; the view reference taken above is not used past this
        // point.
        meter.reset();
        MeterCompanions::setFactory(nullptr);
        MeterWindowCompanions::install();
    }
}

// A new range relabels the ruler and moves the readouts at once.
TEST_F(TransferWindowTest, TheDifferenceRangeRelabelsTheRulerAndTheReadouts)
{
    open("CompareSpectraMeter");
    auto &difference = dynamic_cast<CompareSpectraMeter &>(*meter);
    // No event loop runs between the setter and the reads, so the ruler must relabel
    // synchronously.
    difference.setAmplitudeRange(12);
    EXPECT_EQ(rulerTexts().front(), "-12 dB");
    EXPECT_EQ(rulerTexts().back(), "12 dB");
    EXPECT_EQ(controller().stringForYPosition(controller().crosshairsLayer()->bounds().height()), "12 [X]");
    // Lines 2.5 dB apart read their own levels, not rounded ones.
    difference.setAmplitudeRange(10);
    const QStringList texts = rulerTexts();
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts.front(), "-10 dB");
    for (const QString &text : texts) {
        // Dropping " dB" leaves the number: -7.5 / 2.5 = -3 passes, while a label rounded to -8
        // would give -3.2 and fail. Multiples of 2.5 are exact in binary, so comparing doubles for
        // equality works here.
        const double steps = text.chopped(3).toDouble() / 2.5;
        EXPECT_EQ(steps, std::round(steps)) << text.toStdString();
    }
}

// X = Y: every coherence is 1 and draws along the top edge of the plot;
// the same trace under a range of 0 (no scale) draws nothing.
TEST_F(TransferWindowTest, ValuesDrawAsTheyAreOnTheKindsAxis)
{
    open("CoherenceMeter");
    addTraceFedWithNoise();
    ASSERT_EQ(controller().traceLayers().size(), 1u);
    SpectrumTraceLayer &layer = *controller().traceLayers()[0];
    ASSERT_TRUE(layer.prepare());
    ASSERT_FALSE(layer.levels().empty());
    // Bands beyond the plot's sides reach no pixel: the layer holds them
    // out of sight. Those inside are drawn just inside the top edge.
    for (std::size_t band = 0; band < layer.levels().size(); ++band)
        if (layer.positions()[band] >= 0 && layer.positions()[band] <= 1) {
            EXPECT_LT(layer.levels()[band], 1.0f) << "band " << band << " drawn inside the top edge";
            EXPECT_GT(layer.levels()[band], 0.95f) << "band " << band;
        }

    ZEPLayerView &view = *window().contentView();
    controller().updateWithDuration(1.0 / 60);
    // The count is taken after the update, so the wait ends on a later frame and the grab shows
    // the trace.
    const quint64 frames = view.frameCount();
    ASSERT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > frames; }));
    const QImage image = view.grabFramebuffer();
    const qreal ratio = view.devicePixelRatioF();
    const QRectF plot = controller().meterLayer()->frame();
    // Identical signals: the line at 1 lies whole just inside the top edge,
    // under the plot's border row, not on it where it would hardly show
    // (layers are y-up, the image y-down).
    const int topRow = int((view.height() - plot.bottom()) * ratio);
    const auto greenIn = [&](int row) {
        int green = 0;
        for (int x = int(plot.left() * ratio); x < int(plot.right() * ratio); ++x)
            green += image.pixelColor(x, row).green() > 100;
        return green;
    };
    const int across = int(plot.width() * ratio / 2);
    EXPECT_LT(greenIn(topRow), across) << "the border row stays the border's";
    // One logical pixel down, rounded up to whole device rows: a ratio of 1.5 moves 2 rows.
    EXPECT_GT(greenIn(topRow + int(std::ceil(ratio))), across) << "the line runs just below the top edge";

    // The layer and view references belong to the first window and must not be used from here on.
    meter.reset();
    MeterCompanions::setFactory(nullptr);
    MeterWindowCompanions::install();
    open("CompareSpectraMeter");
    addTraceFedWithNoise();
    dynamic_cast<CompareSpectraMeter &>(*meter).setAmplitudeRange(0);
    EXPECT_FALSE(controller().traceLayers()[0]->prepare());
    dynamic_cast<CompareSpectraMeter &>(*meter).setAmplitudeRange(24);
    // Restoring the range makes prepare() succeed with no new audio, which shows that the range of
    // 0, not missing data, stopped it.
    EXPECT_TRUE(controller().traceLayers()[0]->prepare());
}
