/*
 * Keeps the label and ruler sizes the spectrum meters share and turns stored documents, old and
 * new, into values those meters can hold. Sizes read from a document go through the same setters
 * as any other change. The older analysis keys are only gathered here into a LegacyAnalysis, which
 * a meter then hands to its traces. Frequencies and stored numbers pass through small helpers that
 * answer nullopt when there is nothing to set, so callers leave the field as it was.
 */
#include "meters/spectrum/SpectrumFamilyMeter.h"

#include "foundation/ZEPPropertyList.h"
#include "meters/spectrum/SpectrumAnalysisTrace.h"

#include <algorithm>
#include <cmath>

namespace {

// The size an older document's switch and text size give; none to keep.
std::optional<QString> legacySizeName(const QVariantMap &properties, const QString &switchKey)
{
    // Without a stored switch there is nothing to convert. A switch that is off gives sizes[0]
    // whatever the text size says.
    const auto shown = ZEPPlist::boolean(properties, {switchKey});
    if (!shown)
        return std::nullopt;
    if (!*shown)
        return SpectrumFamilyMeter::Names::sizes[0];
    // A missing text size counts as 0, which matches none of the sizes below and so ends in
    // nullopt. With the switch on, 10 gives sizes[2], while 11 gives nullopt and the caller keeps
    // its size.
    const auto textSize = float(ZEPPlist::number(properties, {SpectrumFamilyMeter::Key::legacyTextSize}).value_or(0));
    if (textSize == 9.0f)
        return SpectrumFamilyMeter::Names::sizes[1];
    if (textSize == 10.0f)
        return SpectrumFamilyMeter::Names::sizes[2];
    if (textSize == 12.0f)
        return SpectrumFamilyMeter::Names::sizes[3];
    return std::nullopt;
}

} // namespace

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
    // NaN gives nullopt here, so the field keeps its value and nothing is announced.
    if (auto held = heldFrequency(frequency))
        setAndAnnounce(field, *held, key);
}

void SpectrumFamilyMeter::readSizes(const QVariantMap &properties)
{
    if (auto size = ZEPPlist::string(properties, {Key::labelSize}))
        setLabelSize(*size);
    // Read after the newer key, so the older pair wins when a document holds both.
    if (auto size = legacySizeName(properties, Key::legacyShowLabels))
        setLabelSize(*size);
    if (auto size = ZEPPlist::string(properties, {Key::rulerSize}))
        setRulerSize(*size);
    if (auto size = legacySizeName(properties, Key::legacyShowRulers))
        setRulerSize(*size);
}

SpectrumFamilyMeter::LegacyAnalysis SpectrumFamilyMeter::legacyAnalysis(const QVariantMap &properties)
{
    LegacyAnalysis analysis;
    if (auto code = ZEPPlist::integer(properties, {Key::legacyWindow}))
        analysis.windowType = SpectrumAnalysisTrace::windowTypeForLegacyCode(*code);
    analysis.resolution = ZEPPlist::integer(properties, {Key::legacyResolution});
    analysis.interpolation = ZEPPlist::integer(properties, {Key::legacyInterpolation});
    if (auto pink = ZEPPlist::boolean(properties, {Key::legacyWeighting}))
        analysis.weighting = SpectrumAnalysisTrace::Names::weightings[*pink ? 0 : 1];
    // The trip through float rounds to single precision, so 0.1 is held as about 0.1000000015.
    if (auto overlap = ZEPPlist::number(properties, {Key::legacyOverlap}))
        analysis.overlap = double(float(*overlap));
    return analysis;
}

std::optional<double> SpectrumFamilyMeter::heldFrequency(double frequency) noexcept
{
    // NaN has to be caught first: it compares false with both bounds, so std::clamp would hand it
    // back unchanged.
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
