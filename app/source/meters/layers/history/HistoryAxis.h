#pragma once

#include <QString>

#include <vector>

/*
    What a scrolling history display's layers ask of its family: where an
    entry stands on the level axis (0 at the bottom, 1 at the top), the
    level its gradient colour is read at, how many points pass per second,
    and the grid lines and ruler labels of the level axis. The family's
    view controller answers. Main thread only.
*/
class HistoryAxis
{
public:
    struct Label
    {
        QString text;
        double position; // 0 bottom .. 1 top
        int rank = 0; // how round the value is (RulerLabelChoice)
    };

    virtual ~HistoryAxis() = default;

    // The position of an entry; not finite for an entry the axis cannot
    // show (a zero entry of a logarithmic axis), which is left out.
    virtual double positionForEntry(float entry) const = 0;
    // The level the gradient colours the line and fill of an entry with.
    virtual float gradientLevelForEntry(float entry) const = 0;
    // The level the gradient colours the marker at the newest entry with:
    // the line's, unless the family says otherwise.
    virtual float markerLevelForEntry(float entry) const { return gradientLevelForEntry(entry); }
    // Points (entries) per second of audio.
    virtual double pointsPerSecond() const = 0;
    // Seconds between time lines and time labels.
    virtual double secondsPerTimeStep() const = 0;
    // The level lines of the grid.
    virtual std::vector<double> gridPositions() const = 0;
    // The level ruler's labels, from the bottom up.
    virtual std::vector<Label> rulerLabels() const = 0;
    // Whether the level axis squeezes its labels towards the bottom (a
    // level law), where fewer of them fit; else they are spread evenly.
    virtual bool crowdsTowardsBottom() const { return false; }
    // Whether the grid and the rulers' texts are drawn.
    virtual bool showsGrid() const = 0;
};
