#pragma once

/*
    Thins the labels of a ruler as they are drawn in increasing position:
    a label is drawn only when it starts at least 15 points after the end
    of the last one drawn. The first label of a draw may start as far as
    15 points before the ruler's start.
*/
class RulerLabelSpacing
{
public:
    static constexpr double clearance = 15;

    // True when a label from `start`, `width` long, clears the last one
    // drawn; it then becomes the last one drawn.
    bool place(double start, double width) noexcept
    {
        if (start < lastDrawnLabelEdge_ + clearance)
            return false;
        lastDrawnLabelEdge_ = start + width;
        return true;
    }
    double lastDrawnLabelEdge() const noexcept { return lastDrawnLabelEdge_; }

private:
    double lastDrawnLabelEdge_ = -30;
};
