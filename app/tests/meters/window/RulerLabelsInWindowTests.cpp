#include "meters/layers/frequency/AmplitudeRulerLayer.h"
#include "meters/layers/frequency/FrequencyRulerLayer.h"
#include "meters/layers/history/HistoryRulerLayer.h"
#include "meters/layers/labels/LayerText.h"
#include "meters/measure/HistoryViewController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowContentView.h"
#include "meters/window/SpectrumViewController.h"

#include "support/EventLoopWait.h"
#include "support/MeterWindowOf.h"
#include "support/NewMeterWindowFixture.h"

#include <QAction>

#include <gtest/gtest.h>

namespace {

using RulerLabelsInWindow = NewMeterWindowFixture;

// A drawn label's box in the view, y up.
struct LabelBox
{
    QString text;
    QRectF frame;
};

// The labels a ruler written upwards along its strip draws, `start` and
// the text's length along the strip.
template <typename Label>
std::vector<LabelBox> upwardBoxes(const ZEPLayer &ruler, const std::vector<Label> &labels)
{
    const double thickness = ruler.bounds().width();
    const QFont font = LayerText::systemFont(thickness - 3);
    std::vector<LabelBox> boxes;
    for (const Label &label : labels) {
        const QRectF local(0, label.start, thickness, LayerText::size(label.text, font).width());
        boxes.push_back({label.text, ruler.transformToView().mapRect(local)});
    }
    return boxes;
}

// The labels written along the frequency ruler's band.
std::vector<LabelBox> alongBoxes(const FrequencyRulerLayer &ruler)
{
    const double thickness = ruler.bounds().height();
    const QFont font = LayerText::systemFont(thickness - 3);
    std::vector<LabelBox> boxes;
    for (const auto &label : ruler.placedLabels()) {
        const QRectF local(label.start, 0, LayerText::size(label.text, font).width(), thickness);
        boxes.push_back({label.text, ruler.transformToView().mapRect(local)});
    }
    return boxes;
}

// Whether a ruler stands in the view (a ruler size of nothing moves it out).
bool inView(const ZEPLayer &ruler, const QRectF &view)
{
    return !ruler.isHidden() && ruler.bounds().width() > 3 && ruler.bounds().height() > 3
           && view.intersects(ruler.transformToView().mapRect(ruler.bounds()));
}

// The value or level labels and the frequency labels of a meter's view.
std::pair<std::vector<LabelBox>, std::vector<LabelBox>> labelsOf(MeterViewController &controller, const QRectF &view)
{
    if (auto *spectrum = dynamic_cast<SpectrumViewController *>(&controller)) {
        const AmplitudeRulerLayer &values = *spectrum->amplitudeRuler();
        const FrequencyRulerLayer &frequencies = *spectrum->frequencyRuler();
        return {inView(values, view) ? upwardBoxes(values, values.placedLabels()) : std::vector<LabelBox>{},
                inView(frequencies, view) ? alongBoxes(frequencies) : std::vector<LabelBox>{}};
    }
    auto &history = dynamic_cast<HistoryViewController &>(controller);
    const HistoryRulerLayer &levels = *history.levelRulerLayer();
    return {inView(levels, view) ? upwardBoxes(levels, levels.placedLevelLabels()) : std::vector<LabelBox>{}, {}};
}

} // namespace

// The real windows of the kinds with value and level rulers, made from
// the Meters menu, at their default and their smallest sizes with their
// rulers as made and at the largest ruler size: no label is cut by the
// window's edge ("-24 dB", "-180°", "+9"), and the value labels keep clear
// of the frequency labels over them ("180°" under "20").
TEST_F(RulerLabelsInWindow, NoLabelIsCutByTheWindowsEdge)
{
    constexpr double apart = 3; // points between labels of two rulers
    for (const QString meterClass : {"CompareSpectraMeter", "ComparePhaseMeter", "CoherenceMeter", "LevelHistoryMeter",
                                     "LeqMeter", "LUHistoryMeter"}) {
        QAction *item = menuItem(QStringLiteral("createMeter:"), meterClass);
        ASSERT_NE(item, nullptr) << meterClass.toStdString();
        item->trigger();
        Meter &meter = *delegate->meters().back();
        MeterWindow &window = *windowOf(meter);
        ASSERT_TRUE(spinMainLoopUntil([&] { return window.isVisible(); })) << meterClass.toStdString();
        const QSize made = window.size();
        auto *controller = dynamic_cast<MeterWindowCompanions *>(meter.companions())->viewController();
        ZEPLayer &root = *window.contentView()->layer();
        const QString madeRuler = meter.properties().value(QStringLiteral("rulerSize")).toString();
        for (const QString &rulerSize : {madeRuler, QStringLiteral("large")}) {
            QVariantMap properties = meter.properties();
            properties.insert(QStringLiteral("rulerSize"), rulerSize);
            ASSERT_TRUE(meter.setProperties(properties));
            for (const QSize size : {made, window.minimumSize()}) {
                window.resize(size);
                ASSERT_TRUE(spinMainLoopUntil([&] { return window.size() == size; }));
                root.layoutIfNeeded();
                const std::string where = meterClass.toStdString() + " " + std::to_string(size.width()) + "x"
                                          + std::to_string(size.height()) + ", ruler " + rulerSize.toStdString();
                const QRectF view = root.bounds();
                const auto [values, frequencies] = labelsOf(*controller, view);
                if (size == made && rulerSize == QStringLiteral("large")) {
                    EXPECT_GE(values.size(), 2u) << where << ": the rulers show";
                }
                for (const LabelBox &label : values) {
                    EXPECT_TRUE(view.contains(label.frame)) << where << ": " << label.text.toStdString();
                    for (const LabelBox &above : frequencies)
                        EXPECT_FALSE(label.frame.adjusted(-apart, -apart, apart, apart).intersects(above.frame))
                            << where << ": " << label.text.toStdString() << " touches " << above.text.toStdString();
                }
                for (const LabelBox &label : frequencies)
                    EXPECT_TRUE(view.contains(label.frame)) << where << ": " << label.text.toStdString();
            }
        }
        window.close();
    }
}
