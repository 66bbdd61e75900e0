#pragma once

#include "meters/layers/frequency/RulerLabelCache.h"
#include "meters/layers/frequency/RulerText.h"
#include "ui/layers/ZEPLayer.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

/*
    The frequency labels of a spectrum or transfer view, in a band along
    its top edge as wide as the view. The plot lies between margins of the
    band's height on either side, so a label at plot position p (0 left,
    1 right) is centred at H + p (W - 2H), moved inside the band where it
    would stick out of an end. Labels come from the `labels` function in
    increasing frequency, each with its rank; RulerLabelChoice draws the
    decades and round values first, 15 points apart, in grey, in the
    system font of H - 3 points. Text only: no ticks, no background.

    `placeAtTop` frames the band for a ruler size in points (0 moves it
    above the view, where it is clipped away). `labels` is asked again
    only for a new width or after `labelsDidChange`, which its owner calls
    whenever the axis it reads changes; the labels are measured and placed
    again only when what it gives, the band's size or the font change
    (RulerLabelCache). Main thread only.
*/
class FrequencyRulerLayer : public ZEPLayer
{
public:
    struct Label
    {
        QString text;
        double position = 0; // across the plot, 0 left, 1 right
        int rank = 0; // how round the value is (RulerLabelChoice)
    };
    using Labels = std::function<std::vector<Label>(double width)>;

    // Points from the band's left edge.
    using PlacedLabel = RulerLabel;

    // What the frequencies given are, which says how their labels read
    // and rank: a table's by decade, the logarithmic grid's lines by decade
    // and then by the step of their cut, notes by octave.
    enum class LabelKind
    {
        TableFrequencies,
        LogarithmicLines,
        Notes
    };
    // Labels on a log10 axis from low to high for the frequencies within
    // it, reading their frequency (or their note); none for an axis that
    // is not usable.
    static std::vector<Label> logAxisLabels(const std::vector<float> &frequencies, double low, double high,
                                            LabelKind kind);

    void setLabels(Labels labels);
    // What `labels` gives has changed: ask it again and redraw.
    void labelsDidChange();
    // Frames the band `size` points high along the top of a superlayer of
    // `superBounds`, or just above it for 0, and redraws.
    void placeAtTop(const QRectF &superBounds, double size);
    // The labels drawn for the current bounds, in drawing order.
    std::vector<PlacedLabel> placedLabels() const { return placed(); }
    // How often the labels were measured and placed, for tests.
    quint64 placeCount() const noexcept { return cache_.placeCount(); }

protected:
    void draw(QPainter &painter) override;

private:
    const std::vector<PlacedLabel> &placed() const;
    std::vector<PlacedLabel> placeLabels(const RulerLabelCache::Inputs &inputs) const;

    Labels labels_;
    mutable RulerLabelCache cache_;
    // What `labels` gave for the width, while it still holds.
    mutable std::vector<Label> offered_;
    mutable std::optional<double> offeredWidth_;
};
