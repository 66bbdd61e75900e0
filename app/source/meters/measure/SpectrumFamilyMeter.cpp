/*
 * Turns stored properties into the settings shared by meters over a frequency axis, accepting both
 * current keys and those of older documents. The static readers return an empty optional for what
 * is absent or unusable, so that a caller can leave its present value alone, while the setters
 * store and announce under the key of the setting. For the sizes and the grid, an older key that
 * can be used overrides the current one; storedNumber prefers the current key.
 */
#include "meters/measure/SpectrumFamilyMeter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/measure/LegacySizeKeys.h"
#include "meters/measure/SpectrumTraceNames.h"

#include <algorithm>
#include <cmath>

void SpectrumFamilyMeter::setLabelSize(const QString &labelSize)
{
    setAndAnnounce(labelSize_, labelSize, Key::labelSize);
}

void SpectrumFamilyMeter::setRulerSize(const QString &rulerSize)
{
    setAndAnnounce(rulerSize_, rulerSize, Key::rulerSize);
}

void SpectrumFamilyMeter::setFrequency(double &field, double frequency, const QString &key)
{
    // The held value is what gets stored and announced: 0 becomes 1 and 500000 becomes 384000.
    if (auto held = heldFrequency(frequency))
        setAndAnnounce(field, *held, key);
}

void SpectrumFamilyMeter::readSizes(const QVariantMap &properties)
{
    if (auto size = ZEPPlist::string(properties, {Key::labelSize}))
        setLabelSize(*size);
    // Read after the current key, so the older size wins when a document carries both; the rulers
    // below follow the same order.
    if (auto size = LegacySizeKeys::sizeName(properties, Key::legacyShowLabels))
        setLabelSize(*size);
    if (auto size = ZEPPlist::string(properties, {Key::rulerSize}))
        setRulerSize(*size);
    if (auto size = LegacySizeKeys::sizeName(properties, Key::legacyShowRulers))
        setRulerSize(*size);
}

SpectrumFamilyMeter::LegacyAnalysis SpectrumFamilyMeter::legacyAnalysis(const QVariantMap &properties)
{
    LegacyAnalysis analysis;
    if (auto code = ZEPPlist::integer(properties, {Key::legacyWindow}))
        analysis.windowType = SpectrumTraceNames::windowTypeForLegacyCode(*code);
    analysis.resolution = ZEPPlist::integer(properties, {Key::legacyResolution});
    analysis.interpolation = ZEPPlist::integer(properties, {Key::legacyInterpolation});
    // True picks index 0, "pink", and false index 1, "white", so this relies on the order of the
    // weightings list.
    if (auto pink = ZEPPlist::boolean(properties, {Key::legacyWeighting}))
        analysis.weighting = SpectrumTraceNames::weightings[*pink ? 0 : 1];
    if (auto overlap = ZEPPlist::number(properties, {Key::legacyOverlap}))
        analysis.overlap = double(float(*overlap));
    return analysis;
}

std::optional<QString> SpectrumFamilyMeter::storedGridType(const QVariantMap &properties)
{
    std::optional<QString> gridType = ZEPPlist::string(properties, {Key::gridType});
    const auto shown = ZEPPlist::boolean(properties, {Key::showGrid});
    if (!shown)
        return gridType;
    if (!*shown)
        return Names::gridTypes.last();
    // A missing code counts as 0, so "showGrid" on by itself gives "logarithmic" even beside a
    // "gridType". The limit leaves out the last name, "none": code 3 gives "musical", while 4
    // falls back to "gridType".
    const qint64 code = ZEPPlist::integer(properties, {Key::legacyGridType}).value_or(0);
    if (code >= 0 && code < Names::gridTypes.size() - 1)
        return Names::gridTypes[qsizetype(code)];
    return gridType;
}

std::optional<double> SpectrumFamilyMeter::heldFrequency(double frequency) noexcept
{
    // Tested first because std::clamp would hand not-a-number straight back.
    if (std::isnan(frequency))
        return std::nullopt;
    return std::clamp(frequency, minimumFrequencyBound, maximumFrequencyBound);
}

std::optional<double> SpectrumFamilyMeter::storedNumber(const QVariantMap &properties, const QString &key,
                                                        const QString &legacyKey)
{
    if (auto number = ZEPPlist::number(properties, {key, legacyKey}))
        return double(float(*number));
    return std::nullopt;
}
