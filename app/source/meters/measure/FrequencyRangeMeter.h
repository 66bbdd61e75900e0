#pragma once

#include "meters/measure/SpectrumFamilyMeter.h"

/*
    A meter of the spectrum or transfer family over a frequency range of
    its own (the analyser, the spectrogram, the transfer meters): from
    `minimumFrequency` to `maximumFrequency`, each held within the
    family's bounds, stored under "minimumFrequency" and
    "maximumFrequency" (older documents' "Start Frequency", "End
    Frequency", read in single precision). Main thread.
*/
class FrequencyRangeMeter : public SpectrumFamilyMeter
{
public:
    double minimumFrequency() const noexcept { return minimumFrequency_; }
    void setMinimumFrequency(double frequency) { setFrequency(minimumFrequency_, frequency, Key::minimumFrequency); }
    double maximumFrequency() const noexcept { return maximumFrequency_; }
    void setMaximumFrequency(double frequency) { setFrequency(maximumFrequency_, frequency, Key::maximumFrequency); }

protected:
    FrequencyRangeMeter() = default;

    // Adds the range to a stored form.
    void addFrequencyRange(QVariantMap &properties) const;
    // Sets the range from a stored form, the current keys first; a bound
    // stored under neither key stays as it is.
    void readFrequencyRange(const QVariantMap &properties);

private:
    double minimumFrequency_ = 0;
    double maximumFrequency_ = 0;
};
