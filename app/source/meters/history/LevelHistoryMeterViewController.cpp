/*
 * Puts the level history on its axes: heights, grid and ruler come from HistoryLevelLaw, and the
 * time scale from the meter's sample rate and frames per entry. The crosshair readings invert the
 * same two scales. Each method looks the meter up anew and falls back to zero or to no grid when
 * there is no history meter.
 */
#include "meters/history/LevelHistoryMeterViewController.h"

#include "meters/history/HistoryLevelLaw.h"
#include "meters/history/HistoryMeter.h"
#include "meters/model/MeterFunctions.h"

REGISTER_METER_VIEW_CONTROLLER(LevelHistoryMeterViewController)

const HistoryMeter *LevelHistoryMeterViewController::historyMeter() const
{
    return dynamic_cast<const HistoryMeter *>(meter());
}

double LevelHistoryMeterViewController::positionForEntry(float entry) const
{
    return HistoryLevelLaw::positionForAmplitude(entry);
}

double LevelHistoryMeterViewController::pointsPerSecond() const
{
    const HistoryMeter *history = historyMeter();
    // One point per entry: 48000 Hz at 512 frames per entry gives 93.75 points per second. Zero
    // means there is no scale, which `timeForPosition` checks for.
    return history ? history->sampleRate() / double(history->framesPerEntry()) : 0.0;
}

std::vector<double> LevelHistoryMeterViewController::gridPositions() const
{
    return HistoryLevelLaw::gridPositions();
}

std::vector<HistoryAxis::Label> LevelHistoryMeterViewController::rulerLabels() const
{
    std::vector<Label> labels;
    for (const HistoryLevelLaw::Mark &mark : HistoryLevelLaw::rulerMarks())
        labels.push_back({mark.text, mark.position, mark.rank});
    return labels;
}

bool LevelHistoryMeterViewController::showsGrid() const
{
    const HistoryMeter *history = historyMeter();
    return history && history->showGrid();
}

double LevelHistoryMeterViewController::timeForPosition(double x) const
{
    const double perSecond = pointsPerSecond();
    const double width = meterLayer() ? meterLayer()->bounds().width() : 0.0;
    // Age counts back from the right edge, where the newest entry stands: x at the full width is 0
    // s, and 93.75 points to its left is 1 s at that rate.
    return perSecond > 0 ? (width - x) / perSecond : 0.0;
}

float LevelHistoryMeterViewController::levelForPosition(double y) const
{
    const double height = meterLayer() ? meterLayer()->bounds().height() : 0.0;
    // The law works on a fraction of the height, so a layer that is absent or has no height must
    // be caught before the division.
    return height > 0 ? HistoryLevelLaw::decibelsForPosition(y / height) : 0.0f;
}

double LevelHistoryMeterViewController::rulerThickness() const
{
    const HistoryMeter *history = historyMeter();
    return history ? pointSizeForSizeName(history->rulerSize()) : 0.0;
}

QStringList LevelHistoryMeterViewController::displayKeys() const
{
    return {HistoryMeter::Key::showGrid, HistoryMeter::Key::rulerSize, HistoryMeter::Key::speed};
}

void LevelHistoryMeterViewController::traceAreaWidthDidChange(double width)
{
    // Cast here because `historyMeter()` only gives const access, and the width has to be set on
    // the meter.
    if (auto *history = dynamic_cast<HistoryMeter *>(meter()))
        history->setWidth(width);
}
