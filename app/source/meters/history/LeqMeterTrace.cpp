/*
 * Measures a running Leq: each bundle channel is filtered on its own, its squares are summed over
 * blocks of the analysis length, and the block energies are averaged since the last clear. The
 * main thread builds the per-channel state and swaps it in under the traces lock; `analyze` then
 * uses it on the render thread. Two counters run independently there: `blockCursor_` decides when
 * the mean takes a new block, and `entryCounter_` when the history takes the current mean. Without
 * a working buffer, before initialization or after `uninitialize`, `analyze` does nothing.
 */
#include "meters/history/LeqMeterTrace.h"

#include "meters/filters/Filter.h"
#include "meters/history/LeqMeter.h"
#include "meters/settings/Bundle.h"

#include <algorithm>
#include <cmath>

REGISTER_METER_TRACE(LeqMeterTrace)

LeqMeterTrace::LeqMeterTrace() : HistoryPipelineTrace(QStringLiteral("none"), QStringLiteral("green"))
{
    // A new bundle or filter class makes the channels anew.
    ownObservations_.observe(*this, {Key::bundle, Key::filterClassName},
                             [this](const ZEPObservedChange &) { (void)rebuildChannels(); });
}

LeqMeterTrace::~LeqMeterTrace()
{
    // Ended first, so that no change can rebuild the channels during teardown. The filters are
    // shared and may outlive the trace, so their pointer back to it is then cleared.
    ownObservations_.clear();
    if (channels_)
        for (const auto &filter : channels_->filters)
            filter->setTrace(nullptr);
}

QStringList LeqMeterTrace::restartKeys() const
{
    // Calibration is not among these keys: `completeBlock` reads it at each block end, so a change
    // counts from the next completed block and the energies already summed stay as they are.
    return {LeqMeter::Key::speed, LeqMeter::Key::analysisLength};
}

void LeqMeterTrace::restartEntries() noexcept
{
    HistoryPipelineTrace::restartEntries();
    const auto *leq = dynamic_cast<const LeqMeter *>(meter());
    const double frames = (leq ? leq->analysisLength() : 1.0) * sampleRate();
    // 0.4 s at 48000 Hz gives 19200 frames. The upper limit keeps the conversion to an integer in
    // range, and the lower one matters because `analyze` would never advance through a render with
    // a block of 0 frames.
    blockFrames_.store(std::max<quint64>(1, quint64(std::min(frames, 1e12))), std::memory_order_relaxed);
    blockCursor_ = 0;
    if (channels_)
        std::fill(channels_->squares.begin(), channels_->squares.end(), 0.0);
}

void LeqMeterTrace::clearState() noexcept
{
    // The value shown and the entry counter go on until the next block ends.
    restartEntries();
    // With both at zero the next completed block alone makes up the mean.
    sum_ = 0;
    count_ = 0;
}

bool LeqMeterTrace::rebuildChannels(ZEPErrorRef *error)
{
    const quint64 count = bundle() ? bundle()->countOfChannelIndexes() : 0;
    auto channels = std::make_unique<Channels>();
    if (maxFrames_ > 0) {
        // At least one channel even for an empty bundle, so that `analyze` still has a frame count
        // to go through and blocks still end.
        channels->buffer = ZEPAudioBufferList::create(std::max<quint64>(1, count), maxFrames_, error);
        if (!channels->buffer)
            return false;
    }
    for (quint64 c = 0; c < count; ++c) {
        std::shared_ptr<::Filter> filter = ::Filter::filterWithClassName(filterClassName());
        // Channels beyond the last filter made are measured unfiltered; `analyze` checks the
        // filter count for this reason.
        if (!filter)
            break;
        filter->setTrace(this);
        filter->updateCoefficients();
        channels->filters.push_back(std::move(filter));
    }
    channels->squares.assign(std::max<quint64>(1, count), 0.0);
    // Only the swap is done under the lock, so the render thread never waits for allocation. The
    // cursor restarts with the new sums, which are zero.
    changeUnderTracesLock([&] {
        channels_.swap(channels);
        blockCursor_ = 0;
    });
    // After the swap this local holds the former state, which is freed here outside the lock; it
    // is null after the first build.
    if (channels)
        for (const auto &filter : channels->filters)
            filter->setTrace(nullptr);
    return true;
}

bool LeqMeterTrace::initializeForSampleRate(double sampleRate, quint64 maxFrames, ZEPErrorRef *error)
{
    if (!HistoryPipelineTrace::initializeForSampleRate(sampleRate, maxFrames, error))
        return false;
    // Must be set before the rebuild, which sizes the working buffer by it.
    maxFrames_ = maxFrames;
    if (!rebuildChannels(error))
        return false;
    changeUnderTracesLock([this] {
        // The block length follows the rate; the history and the Leq stay.
        const auto *leq = dynamic_cast<const LeqMeter *>(meter());
        const double frames = (leq ? leq->analysisLength() : 1.0) * this->sampleRate();
        blockFrames_.store(std::max<quint64>(1, quint64(std::min(frames, 1e12))), std::memory_order_relaxed);
    });
    return true;
}

bool LeqMeterTrace::uninitialize(ZEPErrorRef *error)
{
    // Only the buffer goes; its absence is what stops `analyze`, while filters, sums and the mean
    // stay.
    changeUnderTracesLock([this] {
        if (channels_)
            channels_->buffer.reset();
    });
    return HistoryPipelineTrace::uninitialize(error);
}

void LeqMeterTrace::analyze(const ZEPAudioBufferList &block) noexcept
{
    Channels *channels = channels_.get();
    ZEPAudioBufferList *buffer = channels ? channels->buffer.get() : nullptr;
    if (!buffer)
        return;
    const quint64 used = std::min<quint64>(signalFront().takeChannels(block, *buffer), channels->squares.size());
    const quint64 frames = buffer->frames();
    for (quint64 c = 0; c < used && c < channels->filters.size(); ++c)
        channels->filters[c]->process(buffer->channel(c), frames);

    const quint64 blockLength = blockFrames();
    for (quint64 done = 0; done < frames;) {
        // The inner minimum guards the unsigned subtraction when the block length has shrunk below
        // the cursor. With 120 frames gathered and a new length of 100, n is 0, the block
        // completes over its 120 frames and the next pass goes on from 0.
        const quint64 n = std::min(frames - done, blockLength - std::min(blockCursor_, blockLength));
        for (quint64 c = 0; c < used; ++c) {
            const float *samples = buffer->channel(c) + done;
            double squares = 0;
            for (quint64 i = 0; i < n; ++i)
                squares += double(samples[i]) * double(samples[i]);
            channels->squares[c] += squares;
        }
        blockCursor_ += n;
        done += n;
        if (blockCursor_ >= blockLength)
            completeBlock(*channels, used);
    }

    const auto *historyMeter = dynamic_cast<const HistoryMeter *>(meter());
    const quint64 period = historyMeter ? historyMeter->framesPerEntry() : LeqMeter::framesPerEntry(0);
    // The comparison is strict: with a period of 512, 512 frames store nothing and the 513th
    // stores one entry and leaves 1. If a render spans several periods, each entry repeats the
    // same value.
    entryCounter_ += block.frames();
    for (; entryCounter_ > period; entryCounter_ -= period)
        history_.store(currentValue());
    history_.show(meterWidth());
}

void LeqMeterTrace::completeBlock(Channels &channels, quint64 used) noexcept
{
    const auto *leq = dynamic_cast<const LeqMeter *>(meter());
    // A calibration of -20 dB gives an amplitude of 0.1, so a mean square of 0.01 becomes an
    // energy of 1.
    const double reference = std::pow(10.0, double(leq ? leq->calibration() : -20.0f) / 20);
    // The frames really gathered, which can exceed the block length after it was shortened.
    const double frames = double(blockCursor_);
    double energy = 0;
    for (quint64 c = 0; c < used; ++c)
        energy += channels.squares[c] / frames / (reference * reference);
    // A block over no channel adds no energy.
    sum_ += used ? energy / double(used) : 0.0;
    ++count_;
    // Every block weighs the same: energies of 1 and 3 give a value of 2.
    currentValue_.store(float(sum_ / double(count_)), std::memory_order_relaxed);
    std::fill(channels.squares.begin(), channels.squares.end(), 0.0);
    blockCursor_ = 0;
}

const QStringList &LeqMeterTrace::legacyMeasurements() const
{
    static const QStringList none;
    return none;
}

QVariantMap LeqMeterTrace::properties() const
{
    QVariantMap properties = HistoryPipelineTrace::properties();
    for (const QString &unused : {Key::combine, Key::measurement, Key::ballistic})
        properties.remove(unused);
    return properties;
}
