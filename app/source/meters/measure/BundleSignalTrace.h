#pragma once

#include "meters/filters/FilteredMeterTrace.h"
#include "meters/measure/SignalFront.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class Bundle;

/*
    The base of every trace that watches one signal made of its bundle's
    channels: on each block its SignalFront combines the bundle's channels
    of the merged buffer into one analysis channel and applies the gain,
    the filter runs, then the family's step (`takeSignal`) gets the block.
    The level traces measure it (LevelPipelineTrace); the oscilloscope
    keeps it.

    Stored keys: the front's, the filter's and the base's.
*/
class BundleSignalTrace : public FilteredMeterTrace
{
public:
    struct Key : FilteredMeterTrace::Key, SignalFront::Key
    {};

    struct Names : FilteredMeterTrace::Names, SignalFront::Names
    {};

    ~BundleSignalTrace() override;

    const std::shared_ptr<Bundle> &bundle() const noexcept { return front_.bundle(); }
    std::vector<const Bundle *> measuredBundles() const override { return {front_.bundle().get()}; }
    void setBundle(const std::shared_ptr<Bundle> &bundle) { front_.setBundle(bundle); }
    const QString &combine() const noexcept { return front_.combine(); }
    void setCombine(const QString &combine) { front_.setCombine(combine); }
    double gain() const noexcept { return front_.gain(); }
    void setGain(double gain) { front_.setGain(gain); }

    // Sets the rate (the filter recomputes), makes the front's analysis
    // buffer of maxFrames frames (false with its error), resets the filter.
    [[nodiscard]] bool initializeForSampleRate(double sampleRate, quint64 maxFrames,
                                               ZEPErrorRef *error = nullptr) override;
    // Makes the block's signal and hands it on. Render thread, under the
    // traces lock.
    void analyze(const ZEPAudioBufferList &block) noexcept override;
    // Releases the analysis buffer; true.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

protected:
    // Takes the front's defaults and a 1 kHz low-pass of two octaves (off).
    BundleSignalTrace();

    const SignalFront &signalFront() const noexcept { return front_; }
    // The family's step with the block's signal (combined, gained and
    // filtered) and its interval in seconds. Render thread, under the
    // traces lock; allocates nothing.
    virtual void takeSignal(ZEPAudioBufferList &signal, double interval) noexcept = 0;

private:
    SignalFront front_{*this, underTracesLock()};
};
