/*
 * Takes each block through a fixed chain: the front combines the bundle's channels into one, the
 * filter works on that channel, and `takeSignal` gets the result with its duration.
 */
#include "meters/measure/BundleSignalTrace.h"

BundleSignalTrace::BundleSignalTrace()
{
    setFilterClassName(QStringLiteral("LowpassFilter"));
    setFilterFrequency(1000);
    setFilterBandwidth(2);
}

BundleSignalTrace::~BundleSignalTrace() = default;

bool BundleSignalTrace::initializeForSampleRate(double sampleRate, quint64 maxFrames, ZEPErrorRef *error)
{
    setSampleRate(sampleRate);
    // On failure the new rate stays set, but the filter is not reset.
    if (!front_.makeSignalBuffer(maxFrames, error))
        return false;
    resetFilter();
    return true;
}

bool BundleSignalTrace::uninitialize(ZEPErrorRef *)
{
    front_.releaseSignalBuffer();
    return true;
}

void BundleSignalTrace::analyze(const ZEPAudioBufferList &block) noexcept
{
    ZEPAudioBufferList *signal = front_.combineBlock(block);
    if (!signal)
        return;
    filterBlock(signal->channel(0), signal->frames());
    const double rate = sampleRate();
    // 512 frames at 48000 Hz last about 0.0107 s. Without a rate the interval is 0, which avoids
    // dividing by zero.
    takeSignal(*signal, rate > 0 ? double(block.frames()) / rate : 0.0);
}

QVariantMap BundleSignalTrace::properties() const
{
    QVariantMap properties = FilteredMeterTrace::properties();
    front_.addProperties(properties);
    return properties;
}

void BundleSignalTrace::setProperties(const QVariantMap &properties)
{
    // The base and filter keys touch none of the front's.
    FilteredMeterTrace::setProperties(properties);
    front_.setProperties(properties);
}
