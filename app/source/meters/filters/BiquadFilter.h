#pragma once

#include "audio/CoefficientExchange.h"
#include "meters/filters/Filter.h"

#include <array>

/*
    A direct-form-I second-order section: out = c0 in + c1 x[0] + c2 x[1]
    - c3 y[0] - c4 y[1] (feedback divided by a0). The base computes no
    coefficients (they stay zero, so it outputs zeros); its subclasses
    design them from the trace's frequency and bandwidth, which it observes
    besides the sample rate.

    Blocks of fewer than two frames pass unchanged. A disabled block passes
    unchanged and leaves the histories at its last two samples.
*/
class BiquadFilter : public Filter
{
    FILTER_CLASS(BiquadFilter)

public:
    using Coefficients = std::array<float, 5>;
    // Input and output histories, element 0 the latest.
    struct State
    {
        float x[2] = {0, 0};
        float y[2] = {0, 0};
    };

    void observeValueForKey(const QString &key) override;
    void process(float *samples, quint64 frames) noexcept override;
    void reset() noexcept override;

    // The newest published coefficients (c0 ... c4).
    Coefficients coefficients() const noexcept { return exchange_.latest(); }
    const State &state() const noexcept { return state_; }

    // One section over a block in place (see the class comment for short
    // and disabled blocks).
    static void processSection(float *samples, quint64 frames, const Coefficients &c, State &state,
                               bool enabled) noexcept;

    // The bandwidth-form low-, high- and band-pass designs.
    enum class Shape
    {
        Lowpass,
        Highpass,
        Bandpass
    };
    static Coefficients design(Shape shape, double sampleRate, double frequency, double bandwidth) noexcept;

protected:
    QStringList observedKeys() const override;
    void publish(const Coefficients &coefficients) noexcept { exchange_.publish(coefficients); }

private:
    CoefficientExchange<5> exchange_;
    Coefficients active_{};
    State state_;
};
