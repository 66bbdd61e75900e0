/*
 * Turns pairs of sample blocks into band values for display. Setters on the control side build new
 * transforms or a new band layout first, then swap them in under the traces lock, so the render
 * thread finds a complete set. For each pair, takeBlocks transforms both signals, has the subclass
 * compute one value per bin, gathers the bins into bands and gives them back to the subclass to
 * show. Changing resolution or window replaces transforms, layout and input; changing grid,
 * averaging or rate replaces the layout alone.
 */
#include "meters/transfer/TransferMeterTrace.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "meters/measure/SpectrumAccumulator.h"
#include "meters/measure/SpectrumAveraging.h"
#include "meters/measure/SpectrumBandGrid.h"
#include "meters/measure/SpectrumBinSpan.h"
#include "meters/measure/SpectrumTransform.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Two transforms of equal length and window, since analyzeBins reads both spectra at once. They
// are created together or not installed at all.
struct TransferMeterTrace::Transforms
{
    std::unique_ptr<SpectrumTransform> x;
    std::unique_ptr<SpectrumTransform> y;
};

// What the band stage needs for one combination of grid, rate, FFT length and averaging. It is
// replaced as a whole, so band count, spans and averages agree with one another; a replacement
// also starts with fresh averages.
struct TransferMeterTrace::Layout
{
    quint64 bands = 0;
    double sampleRate = 0;
    quint64 fftLength = 0;
    // Each band's bins, worked out once for fftLength; none for a
    // band that covers no bins.
    std::vector<std::optional<SpectrumBinSpan>> spans;
    // One per averaging channel; empty when the averaging is off.
    std::vector<std::unique_ptr<SpectrumAveraging>> averages;
};

namespace {

// Frames the transfer rings hold beyond one second: the longest frame and
// a render of up to the two-signal input's usual margin.
constexpr quint64 transferRingMargin = TransferMeterTrace::longestFrame + TwoSignalTrace::ringMargin;
constexpr unsigned transferDefaultResolution = 13;

// The bins of bands 0 .. bands-1 of the grid for an FFT of fftLength
// samples; none for a band that covers none.
std::vector<std::optional<SpectrumBinSpan>> bandSpans(unsigned grid, double sampleRate, quint64 fftLength,
                                                      quint64 bands)
{
    std::vector<std::optional<SpectrumBinSpan>> spans(bands);
    for (quint64 k = 0; k < bands; ++k) {
        if (grid == SpectrumBandGrid::rawBins) {
            // With raw bins, band k is bin k. Bands from fftLength / 2 upward keep an empty span,
            // which fillBands turns into 0.
            if (k < fftLength / 2)
                spans[k] = SpectrumBinSpan::bin(k);
            continue;
        }
        const SpectrumBandGrid::Band edges = SpectrumBandGrid::band(grid, k, sampleRate);
        spans[k] = SpectrumBinSpan::between(edges.start, edges.end, sampleRate, fftLength);
    }
    return spans;
}

} // namespace

// The work buffers take bandCapacity, 32768 values, which is half the longest frame of 65536.
// Later changes of resolution or grid therefore need no allocation on the render thread.
TransferMeterTrace::TransferMeterTrace(quint64 averagedChannels)
    : TwoSignalTrace(quint64(1) << transferDefaultResolution, InputLayout{longestFrame, transferRingMargin}),
      averagedChannels_(averagedChannels),
      resolution_(transferDefaultResolution),
      windowType_(QStringLiteral("blackman")),
      interpolation_(12),
      style_(Names::styles.first()),
      fill_(Names::fills.first()),
      color_(QColor::fromRgbF(0, 1, 0, 1)),
      bins_(bandCapacity),
      bands_(bandCapacity)
{
    // rebuildTransforms sets the length just when the rate is above 0, so the display is given a
    // defined length before it.
    display_.setFrames(bandCapacity);
    // A virtual call made during construction stays in this class, so the restartSums reached from
    // here is the empty one. A subclass has to initialise its own sums.
    rebuildTransforms();
}

TransferMeterTrace::~TransferMeterTrace() = default;

void TransferMeterTrace::setResolution(qint64 resolution)
{
    // The range is checked on the 64-bit value before narrowing. Otherwise 4294967309, which is
    // 2^32 + 13, would pass as 13.
    if (resolution < qint64(minimumResolution) || resolution > qint64(maximumResolution)
        || unsigned(resolution) == resolution_)
        return;
    const unsigned old = std::exchange(resolution_, unsigned(resolution));
    rebuildTransforms();
    didChangeValue(Key::resolution, old, resolution_);
}

// The frame length stays the same, but the window is part of the transforms, so this takes the
// full rebuild and restarts the input too.
void TransferMeterTrace::setWindowType(const QString &windowType)
{
    if (windowType == windowType_)
        return;
    const QString old = std::exchange(windowType_, windowType);
    rebuildTransforms();
    didChangeValue(Key::windowType, old, windowType_);
}

void TransferMeterTrace::setInterpolation(qint64 interpolation)
{
    if (interpolation < 0 || interpolation > qint64(std::numeric_limits<unsigned>::max())
        || unsigned(interpolation) == interpolation_)
        return;
    const unsigned old = std::exchange(interpolation_, unsigned(interpolation));
    rebuildLayout();
    didChangeValue(Key::interpolation, old, interpolation_);
}

void TransferMeterTrace::setSpeed(double speed)
{
    // std::clamp would let a not-a-number value through, since both of its comparisons are false.
    if (std::isnan(speed))
        return;
    setAndAnnounce(speed_, std::clamp(speed, 0.0, 1.0), Key::speed);
}

void TransferMeterTrace::setAveraging(float seconds)
{
    // Either infinity averages since the restart; other times below 0 (or
    // not a number) turn the averaging off.
    const float held = std::isinf(seconds) ? std::numeric_limits<float>::infinity() : (seconds > 0 ? seconds : 0.0f);
    if (held == averaging_)
        return;
    // The averaging length is built into the SpectrumAveraging objects, so a new time needs a new
    // layout, and what was averaged until now is dropped.
    const float old = std::exchange(averaging_, held);
    rebuildLayout();
    didChangeValue(Key::averaging, old, averaging_);
}

void TransferMeterTrace::setStyle(const QString &style)
{
    setAndAnnounce(style_, style, Key::style);
}

void TransferMeterTrace::setFill(const QString &fill)
{
    setAndAnnounce(fill_, fill, Key::fill);
}

void TransferMeterTrace::setLineWidth(double lineWidth)
{
    setAndAnnounce(lineWidth_, lineWidth, Key::lineWidth);
}

void TransferMeterTrace::setColor(const QColor &color)
{
    setAndAnnounce(color_, color, Key::color);
}

QVariant TransferMeterTrace::value() const
{
    return display_.variantChannels().value(0);
}

// Speed sets the overlap, at most half a block. With 8192 samples and speed 0.5 the overlap is
// 2048 and the hop 6144; at speed 1 the hop is 4096.
quint64 TransferMeterTrace::hopLength() const noexcept
{
    const quint64 n = blockLength();
    return n - SpectrumAccumulator::overlapForSpeed(n, speed());
}

std::unique_ptr<TransferMeterTrace::Layout> TransferMeterTrace::makeLayout(quint64 fftLength) const
{
    auto layout = std::make_unique<Layout>();
    layout->sampleRate = sampleRate();
    layout->fftLength = fftLength;
    // The cap keeps band indices inside bands_ and the display, whatever grid code is set.
    layout->bands = std::min(SpectrumBandGrid::bandCount(interpolation_, fftLength, layout->sampleRate), bandCapacity);
    layout->spans = bandSpans(interpolation_, layout->sampleRate, fftLength, layout->bands);
    for (quint64 c = 0; c < averagedChannels_; ++c) {
        auto average =
            SpectrumAveraging::create(double(averaging_), layout->sampleRate, fftLength, layout->bands, true);
        // No object comes back when there is nothing to average with; stopping here leaves the
        // list short, and the check below then empties it.
        if (!average)
            break;
        layout->averages.push_back(std::move(average));
    }
    // All channels or none: a phasor averaged in one part only is no phasor.
    if (layout->averages.size() < averagedChannels_)
        layout->averages.clear();
    return layout;
}

// Planning and allocation happen before the lock is taken, so the render thread waits for the
// swaps and restarts rather than for the planning.
void TransferMeterTrace::rebuildTransforms()
{
    auto transforms = std::make_unique<Transforms>();
    transforms->x = SpectrumTransform::create(resolution_, windowType_);
    transforms->y = transforms->x ? SpectrumTransform::create(resolution_, windowType_) : nullptr;
    if (!transforms->y)
        return; // the resolution is held within the transform's range; nothing else fails
    const quint64 n = transforms->x->length();
    std::unique_ptr<Layout> layout = makeLayout(n);
    // Copied out first because after the swap the local pointer holds the previous layout.
    const quint64 bands = layout->bands;
    changeUnderTracesLock([&] {
        // The swaps leave the old objects in the locals outside the lambda, so they are freed
        // after the lock is released.
        transforms_.swap(transforms);
        layout_.swap(layout);
        // The block length has to change together with the transforms, as takeBlocks drops blocks
        // whose length differs from theirs. Restarting the input discards samples gathered for the
        // old length.
        applyBlockLength(n);
        restartInput();
        if (layout_->sampleRate > 0)
            display_.setFrames(bands);
        restartSums();
    });
    // Announced after the lock is released and without an old value, even when the count is
    // unchanged.
    didChangeValue(Key::bandCount, {}, bandCount());
}

// The transforms and the input rings stay, so reception goes on without a gap; the averages and
// the subclass's sums start again.
void TransferMeterTrace::rebuildLayout()
{
    std::unique_ptr<Layout> layout = makeLayout(fftLength());
    const quint64 bands = layout->bands;
    changeUnderTracesLock([&] {
        layout_.swap(layout);
        if (layout_->sampleRate > 0)
            display_.setFrames(bands);
        restartSums();
    });
    didChangeValue(Key::bandCount, {}, bandCount());
}

bool TransferMeterTrace::initializeForSampleRate(double sampleRate, quint64 maxFrames, ZEPErrorRef *error)
{
    if (!TwoSignalTrace::initializeForSampleRate(sampleRate, maxFrames, error))
        return false;
    // Must follow the base call, because makeLayout reads sampleRate() for the band edges and the
    // averaging.
    rebuildLayout();
    return true;
}

void TransferMeterTrace::clear()
{
    TwoSignalTrace::clear();
    std::fill(bands_.begin(), bands_.end(), 0.0f);
    // Writes the full capacity, not just the bands in use, so values from a longer earlier layout
    // are cleared as well.
    show(bands_.data(), bandCapacity);
    restartSums();
}

void TransferMeterTrace::takeBlocks(ZEPAudioBufferList &x, ZEPAudioBufferList &y) noexcept
{
    const Transforms *transforms = transforms_.get();
    const Layout *layout = layout_.get();
    // Transforms, layout and both blocks must share one length, or the spans would index the wrong
    // bins. A mismatch skips the pair and leaves the display as it was.
    if (!transforms || !layout || x.frames() != transforms->x->length() || y.frames() != x.frames()
        || layout->fftLength != x.frames())
        return;
    transforms->x->transform(x.channel(0));
    transforms->y->transform(y.channel(0));
    const quint64 n = x.frames();
    // Half the length is analysed: 8192 samples give bins 0 to 4095, which fits bins_ even at the
    // longest frame.
    analyzeBins(*transforms->x, *transforms->y, bins_.data(), n / 2);
    fillBands(*layout, bins_.data());
    showBands(bands_.data(), layout->bands);
}

void TransferMeterTrace::fillBands(const Layout &layout, const float *values) noexcept
{
    for (quint64 k = 0; k < layout.bands; ++k) {
        const std::optional<SpectrumBinSpan> &span = layout.spans[k];
        bands_[k] = span ? bandValue(*span, values) : 0.0f;
    }
}

// When averaging is off the list is empty, so every channel number fails the size test and the
// values are copied. Callers can use mean either way.
void TransferMeterTrace::average(quint64 channel, const float *values, float *mean, quint64 count) noexcept
{
    const Layout *layout = layout_.get();
    if (layout && channel < layout->averages.size())
        layout->averages[channel]->add(values, mean, count);
    else
        std::copy(values, values + count, mean);
}

bool TransferMeterTrace::isAveragingNow() const noexcept
{
    const Layout *layout = layout_.get();
    return layout && !layout->averages.empty();
}

QVariantMap TransferMeterTrace::properties() const
{
    QVariantMap properties = TwoSignalTrace::properties();
    if (averages())
        properties.insert(Key::averaging, averaging_);
    properties.insert(Key::resolution, qint64(resolution_));
    properties.insert(Key::interpolation, qint64(interpolation_));
    properties.insert(Key::windowType, windowType_);
    properties.insert(Key::speed, speed());
    SpectrumTraceDrawing::addDrawing(*this, properties);
    return properties;
}

// Goes through the setters, so stored values meet the same limits and changes are announced. A
// missing key leaves the current setting, apart from averaging.
void TransferMeterTrace::setProperties(const QVariantMap &properties)
{
    TwoSignalTrace::setProperties(properties);
    if (auto windowType = ZEPPlist::string(properties, {Key::windowType}))
        setWindowType(*windowType);
    if (auto resolution = ZEPPlist::integer(properties, {Key::resolution}))
        setResolution(*resolution);
    if (auto interpolation = ZEPPlist::integer(properties, {Key::interpolation}))
        setInterpolation(*interpolation);
    // Always applied: a stored trace that names no averaging has none.
    if (averages())
        setAveraging(float(ZEPPlist::number(properties, {Key::averaging, Key::legacyAveraging}).value_or(0.0)));
    if (auto speed = ZEPPlist::number(properties, {Key::speed}))
        setSpeed(*speed);
    SpectrumTraceDrawing::readDrawing(*this, properties);
}
