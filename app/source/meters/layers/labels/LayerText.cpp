/*
 * Picks the system font and measures single lines of text against a one-pixel image set to 72 dots
 * per inch, so that widths and heights come out in layer units whatever the screen's resolution.
 */
#include "meters/layers/labels/LayerText.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>

namespace {

// A paint device at 72 dots per inch, the resolution layers draw at.
const QImage &layerResolutionDevice()
{
    static const QImage device = [] {
        constexpr int pointsPerMeter = 2835; // 72 / 0.0254
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(pointsPerMeter);
        image.setDotsPerMeterY(pointsPerMeter);
        return image;
    }();
    return device;
}

} // namespace

QFont LayerText::systemFont(qreal pointSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Zero or a negative size keeps the system font's own size.
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QSizeF LayerText::size(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font, &layerResolutionDevice());
    return {metrics.horizontalAdvance(text), metrics.height()};
}
