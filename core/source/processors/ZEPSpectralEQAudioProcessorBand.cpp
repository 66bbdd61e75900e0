/*
 * Turns band settings into a linear gain per frequency, and bands into dictionaries and back. A
 * dictionary becomes an object through the class registry; the virtual setProperties then works
 * from the base down to the kind and goes through the setters, so stored values meet the same
 * range rules as live ones. The gain functions take no lock: they load the atomic fields and pick
 * a piece of the curve, so a setter running meanwhile may show in one field and not yet in
 * another.
 */
#include "processors/ZEPSpectralEQAudioProcessorBand.h"

#include "foundation/archives/ZEPPropertyList.h"

#include <algorithm>
#include <cmath>

// These are the names a dictionary may carry; the sloped and shelf bases are not registered, so
// naming one of them gives no band.
ZEP_REGISTER_CLASS(ZEPSpectralEQAudioProcessorBand, ZEPSpectralEQAudioProcessorBand)
ZEP_REGISTER_CLASS(ZEPSpectralEQAudioProcessorBand, ZEPSpectralEQAudioProcessorBandLowpass)
ZEP_REGISTER_CLASS(ZEPSpectralEQAudioProcessorBand, ZEPSpectralEQAudioProcessorBandHighpass)
ZEP_REGISTER_CLASS(ZEPSpectralEQAudioProcessorBand, ZEPSpectralEQAudioProcessorBandBandpass)
ZEP_REGISTER_CLASS(ZEPSpectralEQAudioProcessorBand, ZEPSpectralEQAudioProcessorBandLowShelf)
ZEP_REGISTER_CLASS(ZEPSpectralEQAudioProcessorBand, ZEPSpectralEQAudioProcessorBandHighShelf)

namespace {

using Band = ZEPSpectralEQAudioProcessorBand;

// A gain `decibels` x share, the ramps' straight line in decibels.
double bandGainAlongRamp(double scalar, double share)
{
    // Scalar 4 is 12.04 dB; a share of 0.5 leaves 6.02 dB, a gain of 2.
    return std::pow(10.0, 20.0 * std::log10(scalar) * share / 20.0);
}

// A frequency below 0 becomes 0.
double bandFrequency(double frequency)
{
    return frequency < 0 ? 0.0 : frequency;
}

// Calls `setter` with the number stored under `key`, when there is one.
template <class Setter>
void bandApplyNumber(const QVariantMap &properties, const QString &key, Setter setter)
{
    // A missing key leaves its field as it was, so a partial dictionary changes just the fields it
    // names.
    if (const std::optional<double> value = ZEPPlist::number(properties, {key}))
        setter(*value);
}

} // namespace

std::shared_ptr<Band> Band::bandWithProperties(const QVariantMap &properties)
{
    const std::optional<QString> name = ZEPPlist::string(properties, {Key::className});
    if (!name)
        return nullptr;
    std::shared_ptr<Band> band = ZEPSpectralEQAudioProcessorBandRegistry::shared().create(*name);
    // The call is virtual, so the kind's own fields are read too; those not in the dictionary keep
    // their defaults.
    if (band)
        band->setProperties(properties);
    return band;
}

double Band::scalarForFrequency(double) const
{
    return 1.0;
}

QVariantMap Band::properties() const
{
    // className() is virtual: a derived band stores its own name from here, which
    // bandWithProperties needs to make the same kind again.
    return {{Key::className, className()}, {Key::enabled, isEnabled()}};
}

void Band::setProperties(const QVariantMap &properties)
{
    if (const std::optional<bool> enabled = ZEPPlist::boolean(properties, {Key::enabled}))
        setEnabled(*enabled);
}

void ZEPSpectralEQAudioProcessorBandSloped::setFrequency(double frequency) noexcept
{
    frequency_.store(bandFrequency(frequency), std::memory_order_relaxed);
}

QVariantMap ZEPSpectralEQAudioProcessorBandSloped::properties() const
{
    QVariantMap stored = Band::properties();
    stored.insert(Key::frequency, frequency());
    stored.insert(Key::slope, slope());
    return stored;
}

void ZEPSpectralEQAudioProcessorBandSloped::setProperties(const QVariantMap &properties)
{
    Band::setProperties(properties);
    bandApplyNumber(properties, Key::frequency, [this](double value) { setFrequency(value); });
    bandApplyNumber(properties, Key::slope, [this](double value) { setSlope(value); });
}

double ZEPSpectralEQAudioProcessorBandLowpass::scalarForFrequency(double x) const
{
    const double corner = frequency();
    if (x <= corner)
        return 1.0;
    // x is above the corner here, so the divisor is not 0. With corner 1000 and slope 0.25 the
    // exponent is 1, and 2000 Hz gives 0.5.
    return double(std::pow(float(corner / x), float(4.0 * slope())));
}

double ZEPSpectralEQAudioProcessorBandHighpass::scalarForFrequency(double x) const
{
    const double corner = frequency();
    if (x >= corner)
        return 1.0;
    // The floor of 0.01 Hz keeps bin 0 off a zero ratio: corner 1000 and slope 0.25 give 0.00001
    // there, which is -100 dB.
    return double(std::pow(float(std::max(x, 0.01) / corner), float(4.0 * slope())));
}

void ZEPSpectralEQAudioProcessorBandBandpass::setFrequency(double frequency) noexcept
{
    frequency_.store(bandFrequency(frequency), std::memory_order_relaxed);
}

void ZEPSpectralEQAudioProcessorBandBandpass::setSpread(double spread) noexcept
{
    spread_.store(std::clamp(spread, 0.0, 1.0), std::memory_order_relaxed);
}

double ZEPSpectralEQAudioProcessorBandBandpass::scalarForFrequency(double x) const
{
    const double centre = frequency(), gain = scalar(), share = spread();
    // Width 0 gives a factor of 1: the bounds below coincide, both ranges are empty, and the gain
    // is 1 even at the centre.
    const double range = std::pow(2.0, width());
    // At 0 Hz this is minus infinity, which fails both range tests, so the gain is 1. A centre of
    // 0 puts the bounds there too and makes the band flat.
    const double lx = std::log10(std::fabs(x));
    const double lc = std::log10(centre);
    const double llo = std::log10(centre / range);
    const double lhi = std::log10(centre * range);
    if (llo < lx && lx <= lc) {
        // Centre 1000, width 1 and spread 0.5 give a ramp from 500 to 707 Hz and a flat part from
        // there to 1000. With scalar 4, 595 Hz lies halfway along the ramp in log frequency and
        // gets 2.
        const double edge = lc - (lc - llo) * share;
        if (lx >= edge)
            return gain;
        return bandGainAlongRamp(gain, std::min((lx - llo) / (edge - llo), 1.0));
    }
    if (lc <= lx && lx < lhi) {
        const double edge = lc + (lhi - lc) * share;
        if (lx <= edge)
            return gain;
        return bandGainAlongRamp(gain, 1.0 - (lx - edge) / (lhi - edge));
    }
    return 1.0;
}

QVariantMap ZEPSpectralEQAudioProcessorBandBandpass::properties() const
{
    QVariantMap stored = Band::properties();
    stored.insert(Key::frequency, frequency());
    stored.insert(Key::scalar, scalar());
    stored.insert(Key::width, width());
    stored.insert(Key::spread, spread());
    return stored;
}

void ZEPSpectralEQAudioProcessorBandBandpass::setProperties(const QVariantMap &properties)
{
    Band::setProperties(properties);
    bandApplyNumber(properties, Key::frequency, [this](double value) { setFrequency(value); });
    bandApplyNumber(properties, Key::scalar, [this](double value) { setScalar(value); });
    bandApplyNumber(properties, Key::width, [this](double value) { setWidth(value); });
    bandApplyNumber(properties, Key::spread, [this](double value) { setSpread(value); });
}

void ZEPSpectralEQAudioProcessorBandShelf::setFrequency(double frequency) noexcept
{
    frequency_.store(bandFrequency(frequency), std::memory_order_relaxed);
}

void ZEPSpectralEQAudioProcessorBandShelf::setSlope(double slope) noexcept
{
    // A slope below 0 would make the transition factor less than 1 and put the transition's end on
    // the wrong side of the frequency.
    slope_.store(slope < 0 ? 0.0 : slope, std::memory_order_relaxed);
}

double ZEPSpectralEQAudioProcessorBandShelf::transitionFactor() const noexcept
{
    return double(std::pow(4.0f, float(slope())));
}

QVariantMap ZEPSpectralEQAudioProcessorBandShelf::properties() const
{
    QVariantMap stored = Band::properties();
    stored.insert(Key::frequency, frequency());
    stored.insert(Key::scalar, scalar());
    stored.insert(Key::slope, slope());
    return stored;
}

void ZEPSpectralEQAudioProcessorBandShelf::setProperties(const QVariantMap &properties)
{
    Band::setProperties(properties);
    bandApplyNumber(properties, Key::frequency, [this](double value) { setFrequency(value); });
    bandApplyNumber(properties, Key::scalar, [this](double value) { setScalar(value); });
    bandApplyNumber(properties, Key::slope, [this](double value) { setSlope(value); });
}

double ZEPSpectralEQAudioProcessorBandLowShelf::scalarForFrequency(double x) const
{
    const double corner = frequency(), factor = transitionFactor();
    // With slope 0 the factor is 1, so this test and the next cover both sides of the corner and
    // the division by a zero log span is not reached.
    if (x > factor * corner)
        return 1.0;
    if (x <= corner)
        return scalar();
    // t is 0 at the corner and 1 where the transition ends. Corner 1000, factor 2 and scalar 4
    // give t = 0.5 at 1414 Hz, a gain of 2.
    const double t =
        (std::log10(std::fabs(x)) - std::log10(corner)) / (std::log10(factor * corner) - std::log10(corner));
    return bandGainAlongRamp(scalar(), 1.0 - t);
}

double ZEPSpectralEQAudioProcessorBandHighShelf::scalarForFrequency(double x) const
{
    const double corner = frequency(), factor = transitionFactor();
    if (x < corner / factor)
        return 1.0;
    if (x >= corner)
        return scalar();
    const double lower = std::log10(corner / factor);
    // Here t rises with frequency: corner 1000 and factor 2 start the ramp at 500 Hz, and 707 Hz
    // gives 0.5.
    const double t = (std::log10(std::fabs(x)) - lower) / (std::log10(corner) - lower);
    return bandGainAlongRamp(scalar(), t);
}
