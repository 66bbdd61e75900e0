#pragma once

#include "meters/layers/frequency/RulerLabelChoice.h"
#include "meters/layers/frequency/RulerText.h"
#include "ui/layers/ZEPLayer.h"

#include <vector>

class HistoryAxis;

/*
    A ruler of a scrolling history display: the level ruler along the left
    edge (the axis's labels, written upwards, each centred on its level)
    or the time ruler along the top ("0s", "5s", ... back from the newest
    entry, which stands `inset` points left of the ruler's right end; the
    labels may start at a later step, "1s" one step left of it). The
    level labels RulerLabelChoice keeps are drawn, the round values first,
    15 points apart, in equal steps (on a level law, from the top down as
    far as the steps fit), each wholly on the ruler; a time label that would come less than 15 points
    after the last one drawn is left out.
    Text is grey, in the system font of the ruler's thickness less 3
    points, drawn only while the axis shows the grid. `trace area height`
    is the height the level labels are spread over (the view's less the
    time ruler). The axis is not owned and outlives the layer. Main thread.
*/
class HistoryRulerLayer : public ZEPLayer
{
public:
    enum class Edge
    {
        Level,
        Time
    };
    static constexpr qreal labelGap = RulerLabelChoice::clearance;
    // Points up the ruler from its bottom.
    using PlacedLabel = RulerLabel;

    HistoryRulerLayer(const HistoryAxis &axis, Edge edge) : axis_(axis), edge_(edge) {}

    void setTraceAreaHeight(qreal height);
    // Where the newest entry stands, in points left of the right end, and
    // the step the time labels start with (0: "0s" there).
    void setTimeOrigin(qreal inset, int firstLabel);
    // Whether a level label at an end of the trace area is moved inside it
    // (the first starting at the bottom, the last ending at the top)
    // instead of standing centred across the end; off unless set.
    void setKeepsLevelLabelsInside(bool inside) { setDisplayedValue(keepsLevelLabelsInside_, inside); }
    // The level labels drawn, from the bottom up.
    std::vector<PlacedLabel> placedLevelLabels() const;

protected:
    void draw(QPainter &painter) override;

private:
    void drawLevelLabels(QPainter &painter);
    void drawTimeLabels(QPainter &painter);

    const HistoryAxis &axis_;
    Edge edge_;
    qreal traceAreaHeight_ = 0;
    qreal timeInset_ = 0;
    int firstTimeLabel_ = 0;
    bool keepsLevelLabelsInside_ = false;
};
