/*
 * Runs a second-order section on the render thread and designs its coefficients outside it. A
 * change of frequency or bandwidth goes through observeValueForKey to the subclass's
 * updateCoefficients, which publishes a set that process reads at a block start.
 */
#include "meters/filters/BiquadFilter.h"

#include "meters/filters/FilteredMeterTrace.h"

#include "meters/filters/MeterTraceFilter.h"

#include <cmath>
#include <numbers>

REGISTER_FILTER(BiquadFilter)

QStringList BiquadFilter::observedKeys() const
{
    return {FilteredMeterTrace::Key::filterFrequency, FilteredMeterTrace::Key::filterBandwidth};
}

void BiquadFilter::observeValueForKey(const QString &key)
{
    Filter::observeValueForKey(key);
    if (key == FilteredMeterTrace::Key::filterFrequency || key == FilteredMeterTrace::Key::filterBandwidth)
        updateCoefficients();
}

void BiquadFilter::processSection(float *samples, quint64 frames, const Coefficients &c, State &s,
                                  bool enabled) noexcept
{
    // The disabled branch reads samples[frames - 2], so it needs two frames; a shorter block also
    // leaves the histories as they were.
    if (frames < 2)
        return;
    if (!enabled) {
        // Both histories take the unfiltered signal, so a later enable continues from the latest
        // samples, not from old ones.
        s.x[0] = s.y[0] = samples[frames - 1];
        s.x[1] = s.y[1] = samples[frames - 2];
        return;
    }
    for (quint64 i = 0; i < frames; ++i) {
        const float in = samples[i];
        const float out = c[0] * in + c[1] * s.x[0] + c[2] * s.x[1] - c[3] * s.y[0] - c[4] * s.y[1];
        s.x[1] = s.x[0];
        s.x[0] = in;
        s.y[1] = s.y[0];
        s.y[0] = out;
        samples[i] = out;
    }
}

void BiquadFilter::process(float *samples, quint64 frames) noexcept
{
    exchange_.tryRead(active_);
    processSection(samples, frames, active_, state_, isFilterEnabled());
}

void BiquadFilter::reset() noexcept
{
    state_ = State();
}

BiquadFilter::Coefficients BiquadFilter::design(Shape shape, double sampleRate, double frequency,
                                                double bandwidth) noexcept
{
    // Example: 12 kHz at 48 kHz gives w0 = pi / 2, sn = 1, cs near 0; a bandwidth of 1 octave then
    // gives alpha near 0.572 and a0 near 1.572.
    const float w0 = float(2.0 * std::numbers::pi * frequency / sampleRate);
    const float sn = float(std::sin(double(w0)));
    const float cs = float(std::cos(double(w0)));
    // ln 2 / 2 turns the bandwidth in octaves into the sinh argument.
    const float alpha = float(double(sn) * std::sinh(0.34657359027997264 * bandwidth * double(w0) / double(sn)));
    const float a0 = 1.0f + alpha;
    const float feedback1 = -2.0f * cs / a0;
    const float feedback2 = (1.0f - alpha) / a0;
    switch (shape) {
    case Shape::Lowpass:
        // The three input terms add up to 1 + feedback1 + feedback2, which makes the gain at 0 Hz
        // exactly 1 before rounding.
        return {0.5f * (1.0f - cs) / a0, (1.0f - cs) / a0, 0.5f * (1.0f - cs) / a0, feedback1, feedback2};
    case Shape::Highpass:
        return {0.5f * (1.0f + cs) / a0, -(1.0f + cs) / a0, 0.5f * (1.0f + cs) / a0, feedback1, feedback2};
    case Shape::Bandpass:
        return {alpha / a0, 0.0f, -alpha / a0, feedback1, feedback2};
    }
    return {};
}
