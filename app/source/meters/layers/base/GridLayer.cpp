/*
 * Derives a grey for grid lines from the stored brightness, the layer's lift and the screen scale.
 * The colour is worked out on each request, so a changed default only has to trigger a redraw.
 */
#include "meters/layers/base/GridLayer.h"

#include "meters/settings/DefaultsKey.h"

#include <algorithm>

namespace {

// The brightness until the defaults give one.
constexpr double registeredGridBrightness = 0.21;

} // namespace

GridLayer::GridLayer(double lift) : lift_(lift)
{
    brightnessObserver_ = ZEPUserDefaults::standardUserDefaults().addObserver(
        DefaultsKey::gridBrightness, [this](const QVariant &, const QVariant &) { setNeedsDisplay(); });
}

GridLayer::~GridLayer()
{
    ZEPUserDefaults::standardUserDefaults().removeObserver(brightnessObserver_);
}

void GridLayer::setBackingScale(qreal scale)
{
    // Written this way round, the test also turns away NaN; a zero would break the division in
    // `lineWidth`.
    if (!(scale > 0))
        return;
    setDisplayedValue(backingScale_, scale);
}

QColor GridLayer::gridColor(double brightness, qreal backingScale) noexcept
{
    double level = brightness;
    if (backingScale == 1)
        level /= 1.4;
    // The lift can push the level outside 0 to 1. Brightness 0.21 without lift gives 0.15 at scale
    // 1.
    return QColor::fromRgbF(float(std::clamp(level, 0.0, 1.0)), float(std::clamp(level, 0.0, 1.0)),
                            float(std::clamp(level, 0.0, 1.0)), 1.0f);
}

QColor GridLayer::color() const noexcept
{
    const ZEPUserDefaults &defaults = ZEPUserDefaults::standardUserDefaults();
    // Validity is tested first so that a stored 0 counts as black and not as a missing setting.
    const double brightness = defaults.objectForKey(DefaultsKey::gridBrightness).isValid()
                                  ? defaults.doubleForKey(DefaultsKey::gridBrightness)
                                  : registeredGridBrightness;
    return gridColor(brightness + lift_, backingScale_);
}
