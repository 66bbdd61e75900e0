#pragma once

#include "meters/layers/frequency/RulerLabelCache.h"
#include "meters/layers/frequency/RulerText.h"
#include "ui/layers/ZEPLayer.h"

#include <QString>

#include <functional>
#include <vector>

/*
    The decibel labels of a spectrum or transfer view, written upward in a
    strip along its left edge: at the bottom (starting a few points above
    the window's edge), at the seven inner eighths (centred) and at the
    top (ending a few points below it, clear of the frequency labels over
    the strip), or at
    the divisions and with the texts a view sets (`setLabels`), in grey,
    in the system font of the strip's width less 3 points. Where they do
    not all fit, RulerLabelChoice keeps the round values (0 dB, the
    middle, the quarters) in equal steps, 15 points apart.

    `placeAtLeft` frames the strip for a ruler size in points, leaving the
    top band to the frequency ruler (0 moves it out of view to the left).
    The labels are measured and placed again only when their texts, the
    range, the strip's size or the font change (RulerLabelCache).
    Main thread only.
*/
class AmplitudeRulerLayer : public ZEPLayer
{
public:
    // Points up the strip from its bottom.
    using PlacedLabel = RulerLabel;

    void setRange(double minimum, double maximum);
    double decibelForPosition(double position) const noexcept;
    // The text at each position p = k / divisions (0 bottom, 1 top); none
    // for the decibels of the range at the eighths, with the decimals
    // their step needs.
    using LabelText = std::function<QString(double position)>;
    void setLabels(int divisions, LabelText text);
    void placeAtLeft(const QRectF &superBounds, double size);
    std::vector<PlacedLabel> placedLabels() const { return labels(); }
    // How often the labels were measured and placed, for tests.
    quint64 placeCount() const noexcept { return cache_.placeCount(); }

protected:
    void draw(QPainter &painter) override;

private:
    int rankAt(int division) const noexcept;
    const std::vector<PlacedLabel> &labels() const;
    std::vector<PlacedLabel> placeLabels(const RulerLabelCache::Inputs &inputs) const;

    double minimum_ = 0;
    double maximum_ = 0;
    int divisions_ = 8;
    LabelText text_;
    mutable RulerLabelCache cache_;
};
