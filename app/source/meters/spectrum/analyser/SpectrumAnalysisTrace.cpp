/*
 * Turns each audio block into one smoothed amplitude per band for drawing. analyze() runs the
 * front end's transform, has layout_ gather its bins into bands_, moves display_ by the averager
 * or the ballistic, and copies the result into shown_, which the drawing and value() read. The
 * main thread builds replacement layouts and averagers beforehand, so the lock that holds up
 * analysis covers little more than pointer swaps.
 */
#include "meters/spectrum/analyser/SpectrumAnalysisTrace.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/measure/SpectrumAveraging.h"
#include "meters/measure/SpectrumBandLayout.h"
#include "meters/measure/SpectrumBandValue.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/MeterSettingsProvider.h"

#include <algorithm>
#include <cmath>

// No layout is made here, because layBands() is virtual and the subclass does not exist yet. Until
// relayBands() has run, layout_ is empty and analyze() skips the band step.
SpectrumAnalysisTrace::SpectrumAnalysisTrace(unsigned defaultResolution, unsigned maximumResolution,
                                             quint64 bandCapacity, const QString &defaultStyle)
    : SpectrumFrontEndTrace(defaultResolution, maximumResolution),
      bands_(ZEPAudioBufferList::create(1, bandCapacity)),
      display_(ZEPAudioBufferList::create(1, bandCapacity)),
      shown_(1, bandCapacity),
      peakTimes_(bandCapacity, 0.0)
{
    // Without a provider the trace starts with no ballistic, and at averaging 0 the display then
    // stands still.
    if (const MeterSettingsProvider *lookup = MeterSettingsProvider::shared())
        ballistic_ = lookup->ballisticForIdentifier(QStringLiteral("digital"));
    setStyle(defaultStyle);
    setFill(Names::fills.first());
    setColor(QColor::fromRgbF(0, 1, 0, 1));
}

SpectrumAnalysisTrace::~SpectrumAnalysisTrace() = default;

void SpectrumAnalysisTrace::setBallistic(const std::shared_ptr<Ballistic> &ballistic)
{
    setAndAnnounce(ballistic_, ballistic, Key::ballistic, underTracesLock());
}

void SpectrumAnalysisTrace::setAveraging(float seconds)
{
    // Infinity is kept as it is, so it must be tested before the cap. 90 becomes 60, while -3 and
    // not-a-number fail both comparisons and become 0.
    const float held = std::isinf(seconds) && seconds > 0 ? seconds
                       : seconds > 0                      ? std::min(seconds, maximumAveraging)
                                                          : 0.0f;
    const float old = averaging();
    if (held == old)
        return;
    // Stored first, since rebuildAveraging() reads the time back through averaging().
    averaging_.store(held, std::memory_order_relaxed);
    rebuildAveraging();
    didChangeValue(Key::averaging, old, held);
}

void SpectrumAnalysisTrace::setSpeed(double speed)
{
    // Not-a-number would pass through std::clamp, as both of its comparisons are false.
    if (std::isnan(speed))
        return;
    setAndAnnounce(speed_, std::clamp(speed, 0.0, 1.0), Key::speed);
}

void SpectrumAnalysisTrace::setStyle(const QString &style)
{
    setAndAnnounce(style_, style, Key::style);
}

void SpectrumAnalysisTrace::setFill(const QString &fill)
{
    setAndAnnounce(fill_, fill, Key::fill);
}

void SpectrumAnalysisTrace::setLineWidth(double lineWidth)
{
    if (std::isnan(lineWidth))
        return;
    setAndAnnounce(lineWidth_, lineWidth, Key::lineWidth);
}

void SpectrumAnalysisTrace::setColor(const QColor &color)
{
    setAndAnnounce(color_, color, Key::color);
}

void SpectrumAnalysisTrace::relayBands(Restart restart)
{
    const quint64 n = fftLength();
    const std::optional<quint64> wanted = bandCountFor(n);
    // The buffers and peakTimes_ are sized once, so the count may not exceed their capacity: with
    // room for 1000 bands, a wish for 4096 gives 1000.
    const quint64 bands = wanted ? std::min(*wanted, bandCapacity()) : bandCount();
    std::unique_ptr<SpectrumAveraging> averager =
        SpectrumAveraging::create(double(averaging()), sampleRate(), n, bands);
    std::unique_ptr<SpectrumBandLayout> layout = layBands(bands, n);
    // Read before applyLayout(), which changes the display length that bandCount() reports.
    const quint64 old = bandCount();
    // Lengths, averager and layout change in one locked step, so analyze() cannot fill bands of
    // one count with a layout made for another. After the swaps the locals own the old objects,
    // which are freed on return, outside the lock.
    changeUnderTracesLock([&] {
        applyLayout(bands, restart == Restart::display || clearsDisplayOnNewLayout());
        averager_.swap(averager);
        layout_.swap(layout);
    });
    if (old != bands)
        didChangeValue(Key::bandCount, qint64(old), qint64(bands));
}

void SpectrumAnalysisTrace::relayBandEdges()
{
    // Count and FFT length are unchanged, so the buffers and the averager still fit and only the
    // layout is replaced.
    std::unique_ptr<SpectrumBandLayout> layout = layBands(bandCount(), fftLength());
    changeUnderTracesLock([&] { layout_.swap(layout); });
}

void SpectrumAnalysisTrace::rebuildAveraging()
{
    // A new averager holds no earlier spectra, which is what restarts the averaging.
    std::unique_ptr<SpectrumAveraging> averager =
        SpectrumAveraging::create(double(averaging()), sampleRate(), fftLength(), bandCount());
    changeUnderTracesLock([&] { averager_.swap(averager); });
}

void SpectrumAnalysisTrace::applyLayout(quint64 bands, bool clearsDisplay) noexcept
{
    // When the display is kept, each band goes on from the value already at its index. The peak
    // times are reset together with the display because they belong to the values it held.
    if (clearsDisplay) {
        bands_->clear();
        display_->clear();
        shown_.clear();
        std::fill(peakTimes_.begin(), peakTimes_.end(), 0.0);
    }
    (void)bands_->setFrames(bands); // within the capacity: cannot fail
    (void)display_->setFrames(bands);
    shown_.setFrames(bands);
}

QVariant SpectrumAnalysisTrace::value() const
{
    // Reads the shown copy rather than display_, which the render thread may be changing.
    std::vector<float> shown;
    shown_.copyChannel(0, shown);
    return QVariant::fromValue(QList<float>(shown.begin(), shown.end()));
}

void SpectrumAnalysisTrace::clear()
{
    SpectrumFrontEndTrace::clear();
    // There is no averager until relayBands() or setAveraging() has made one.
    if (averager_)
        averager_->clear();
    std::fill(peakTimes_.begin(), peakTimes_.end(), 0.0);
    bands_->clear();
    display_->clear();
    shown_.clear();
    // Sets the length again so that the shown copy matches bandCount() after the clear.
    shown_.setFrames(bandCount());
}

void SpectrumAnalysisTrace::analyze(const ZEPAudioBufferList &block) noexcept
{
    const double rate = sampleRate();
    const bool pink = isPink();
    // Read once, so the whole block follows one kind of smoothing even if setAveraging() changes
    // the time meanwhile.
    const float averaging = this->averaging();
    const quint64 count = bandCount();
    float *bands = bands_->channel(0);
    const quint64 keep = SpectrumAccumulator::overlapForSpeed(fftLength(), speed());
    bool transformed = false;
    // The callback runs once per completed transform, which may be not at all or several times in
    // a block. The averager takes in each spectrum, whereas bands_ keeps only the last one for the
    // ballistic.
    const bool analysed = transformBlock(block, keep, [&](const SpectrumTransform &transform) {
        transformed = true;
        if (layout_)
            layout_->fill(SpectrumBandValue(transform, rate, pink), bands, count);
        if (averaging != 0 && averager_)
            averager_->add(bands, display_->channel(0), count);
    });
    // The ballistic steps on every block, even without a new spectrum, so the display keeps moving
    // between transforms. With N = 16384 and blocks of 512 frames, 32 blocks fill one transform
    // without overlap; at 48000 Hz each steps by 512 / 48000, about 0.0107 s. The rate test guards
    // that division.
    const bool stepped = analysed && averaging == 0 && ballistic_ && rate > 0;
    if (stepped)
        stepBallistic(bands, count, double(block.frames()) / rate);
    // The display only changes when the ballistic steps or a spectrum came.
    if (stepped || transformed) {
        shown_.write(0, display_->channel(0), count);
        shown_.setFrames(count);
    }
}

void SpectrumAnalysisTrace::stepBallistic(const float *bands, quint64 count, double interval) noexcept
{
    // Without a hold, which the common ballistics have, the step needs no
    // clock nor peak times and runs in single precision.
    float *display = display_->channel(0);
    if (ballistic_->holds()) {
        ballistic_->applyBallistics(display, bands, count, interval, peakTimes_.data());
        return;
    }
    ballistic_->updateSteps(steps_, interval);
    Ballistic::applyBallisticsWithoutHold(display, bands, count, steps_);
}

void SpectrumAnalysisTrace::addKindProperties(QVariantMap &properties) const
{
    // A missing key stands for no ballistic, and setKindProperties() reads it back that way.
    if (ballistic_)
        properties.insert(Key::ballistic, ballistic_->identifier());
    properties.insert(Key::averaging, averaging());
    properties.insert(Key::speed, speed());
    SpectrumTraceDrawing::addDrawing(*this, properties);
}

void SpectrumAnalysisTrace::setKindProperties(const QVariantMap &properties)
{
    // Always applied: a stored trace names its smoothing or has none.
    const auto identifier = ZEPPlist::string(properties, {Key::ballistic, Key::legacyBallistic});
    const MeterSettingsProvider *lookup = MeterSettingsProvider::shared();
    setBallistic(identifier && lookup ? lookup->ballisticForIdentifier(*identifier) : nullptr);
    setAveraging(float(ZEPPlist::number(properties, {Key::averaging, Key::legacyAveraging}).value_or(0.0)));
    // Unlike the ballistic and the averaging, a missing speed leaves the current one in place.
    if (auto speed = ZEPPlist::number(properties, {Key::speed}))
        setSpeed(*speed);
    SpectrumTraceDrawing::readDrawing(*this, properties);
}
