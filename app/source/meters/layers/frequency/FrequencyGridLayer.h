#pragma once

#include "foundation/observation/ZEPUserDefaults.h"
#include "ui/layers/ZEPLayer.h"

#include <functional>
#include <optional>
#include <vector>

/*
    The grid behind the traces of a spectrum or transfer view: vertical
    lines at the frequencies its `lines` function gives (as positions, 0
    at the left and 1 at the right edge of the layer), and rows at the
    inner divisions of the height (seven at the eighths unless set), where
    the amplitude ruler's inner labels stand. No lines at all (not even rows) when the function gives none;
    the border then still frames the plot.

    The grid's grey is the user's "gridBrightness", dimmed by 1.4 on a
    screen of one device pixel a point. Every line covers one device pixel:
    the first at or below its position. The layer draws only when its
    inputs change; its owner calls `setNeedsDisplay` when the axis does.
    Main thread only.
*/
class FrequencyGridLayer : public ZEPLayer
{
public:
    using Lines = std::function<std::optional<std::vector<double>>(double width)>;

    FrequencyGridLayer();
    ~FrequencyGridLayer() override;

    void setLines(Lines lines);
    // The height cut into `divisions` parts (at least 1): divisions - 1 rows.
    void setRowDivisions(int divisions);
    // Device pixels a point: the border and line width and the grey.
    double displayScale() const noexcept { return displayScale_; }
    void setDisplayScale(double scale);

    static QColor gridColor(double brightness, double displayScale);
    // The x of every vertical line and the y of every row, in points, as
    // drawn for the current bounds; none when the grid draws nothing.
    std::optional<std::pair<std::vector<double>, std::vector<double>>> drawnLines() const;

protected:
    void draw(QPainter &painter) override;

private:
    void updateBorderColor();

    Lines lines_;
    int rowDivisions_ = 8;
    double displayScale_ = 1;
    ZEPUserDefaults::ObserverToken brightnessObserver_ = 0;
};
