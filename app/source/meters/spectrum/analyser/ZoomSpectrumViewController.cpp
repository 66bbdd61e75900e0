/*
 * Answers the spectrum view's questions about axis, rulers and grid from the zoom meter's current
 * settings. Nothing is cached here: each getter asks zoomMeter() again and falls back to a neutral
 * value without one.
 */
#include "meters/spectrum/analyser/ZoomSpectrumViewController.h"

#include "meters/model/MeterFunctions.h"
#include "meters/spectrum/analyser/ZoomSpectrumMeter.h"
#include "ui/layers/ZEPLayerView.h"

// Null when there is no meter or it is of another class, so callers test the result.
ZoomSpectrumMeter *ZoomSpectrumViewController::zoomMeter() const noexcept
{
    return dynamic_cast<ZoomSpectrumMeter *>(meter());
}

QStringList ZoomSpectrumViewController::axisKeys() const
{
    using Key = ZoomSpectrumMeter::Key;
    return frequencyKeys() + QStringList{Key::showGrid, Key::minimumAmplitude, Key::maximumAmplitude};
}

QStringList ZoomSpectrumViewController::layoutKeys() const
{
    return {ZoomSpectrumMeter::Key::rulerSize};
}

double ZoomSpectrumViewController::rulerSize() const
{
    const auto *zoom = zoomMeter();
    return zoom ? pointSizeForSizeName(zoom->rulerSize()) : 0;
}

std::pair<double, double> ZoomSpectrumViewController::amplitudeRange() const
{
    const auto *zoom = zoomMeter();
    // Without a zoom meter the range is empty, both ends at 0.
    return zoom ? std::pair{zoom->minimumAmplitude(), zoom->maximumAmplitude()} : std::pair{0.0, 0.0};
}

bool ZoomSpectrumViewController::showsGrid() const
{
    const auto *zoom = zoomMeter();
    return zoom && zoom->showGrid();
}
