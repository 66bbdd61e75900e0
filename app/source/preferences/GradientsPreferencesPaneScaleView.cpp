/*
 * Draws decibel ticks along the right edge, with their labels to the left. Ticks and labels both
 * get their height from positionForDecibel(), so they stay aligned when the view is resized.
 * labels() works out the frames and paintEvent() draws the text into them; nothing is cached
 * between paints.
 */
#include "preferences/GradientsPreferencesPaneScaleView.h"

#include "meters/layers/base/GradientLayer.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Goes through the same formula as the finite values: 10 to the power of minus infinity is 0, the
// level at the bottom of the scale.
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

// (dB, big) in drawing order.
std::vector<std::pair<double, bool>> ticks()
{
    std::vector<std::pair<double, bool>> list{{-0.1, true}};
    // In C++ the remainder of a negative number is 0 or negative, so the test against 0 holds here
    // too: -4, -8, -12, -16 and -20 come out big, -3 gives -3 and stays small.
    for (int decibels = -1; decibels >= -20; --decibels)
        list.emplace_back(decibels, decibels % 4 == 0);
    for (const auto &tick : std::initializer_list<std::pair<double, bool>>{{-25, true},
                                                                           {-30, true},
                                                                           {-35, true},
                                                                           {-40, false},
                                                                           {-45, true},
                                                                           {-50, false},
                                                                           {-55, false},
                                                                           {-60, true},
                                                                           {-70, false},
                                                                           {-80, false},
                                                                           {minusInfinity, true}})
        list.push_back(tick);
    return list;
}

// Each label belongs to a big tick in ticks(), with "0" standing at the tick of -0.1 dB. A change
// to one table needs the matching change in the other.
const std::vector<std::pair<double, QString>> scaleLabels{
    {0, QStringLiteral("0")},     {-4, QStringLiteral("-4")},   {-8, QStringLiteral("-8")},
    {-12, QStringLiteral("-12")}, {-16, QStringLiteral("-16")}, {-20, QStringLiteral("-20")},
    {-25, QStringLiteral("-25")}, {-30, QStringLiteral("-30")}, {-35, QStringLiteral("-35")},
    {-45, QStringLiteral("-45")}, {-60, QStringLiteral("-60")}, {minusInfinity, QStringLiteral("-∞")}};

} // namespace

GradientsPreferencesPaneScaleView::GradientsPreferencesPaneScaleView(QWidget *parent) : QWidget(parent)
{
    setMinimumWidth(32);
}

double GradientsPreferencesPaneScaleView::positionForDecibel(double decibels) const
{
    // Decibels of amplitude, hence the 20: -20 dB is level 0.1 and 0 dB is level 1.
    const double level = std::pow(10.0, decibels / 20);
    return inset + (height() - 2 * inset) * GradientLayer::positionForLevel(level);
}

QFont GradientsPreferencesPaneScaleView::labelFont() const
{
    QFont small = font();
    small.setPixelSize(8);
    return small;
}

std::vector<GradientsPreferencesPaneScaleView::Label> GradientsPreferencesPaneScaleView::labels() const
{
    const QFontMetricsF metrics(labelFont());
    const double boxHeight = metrics.height();
    std::vector<Label> placed;
    for (const auto &[decibels, text] : scaleLabels) {
        // The inner maximum keeps the upper bound from falling below the lower one, for which
        // std::clamp is undefined: a view 10 high with a box of 12 would give -3, and 1 is used
        // instead.
        const double textWidth = metrics.horizontalAdvance(text);
        // The text's box from 4.5 below its tick, kept a point inside the view.
        const double bottom =
            std::clamp(positionForDecibel(decibels) - 4.5, 1.0, std::max(1.0, height() - boxHeight - 1));
        // Turns the height above the bottom edge into a y-down top edge. The text ends 9 from the
        // right, which leaves 2 free beside a big tick of 7.
        placed.push_back({text, QRectF(width() - 9 - textWidth, height() - bottom - boxHeight, textWidth, boxHeight)});
    }
    return placed;
}

void GradientsPreferencesPaneScaleView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Ticks and labels in the palette's text colour, as the pane's labels.
    painter.setPen(palette().color(QPalette::WindowText));
    const double right = width();
    for (const auto &[decibels, big] : ticks()) {
        // Half a pixel puts the thin line on the middle of a pixel row, so it is not smeared over
        // two. In a view 200 high, position 100.7 becomes 100.5 and then y 99.5.
        const double y = height() - (std::trunc(positionForDecibel(decibels)) + 0.5);
        painter.drawLine(QPointF(right - (big ? 7 : 4), y), QPointF(right, y));
    }
    painter.setFont(labelFont());
    // drawText() takes the baseline, which lies one descent above the bottom of the frame.
    const double descent = QFontMetricsF(labelFont()).descent();
    for (const Label &label : labels())
        painter.drawText(QPointF(label.frame.left(), label.frame.bottom() - descent), label.text);
}
