/*
 * Fills a display ring with the figure of a two-signal input. Each block reaches `takeBlocks` on
 * the render thread, which stores samples or angles and radii according to the mode and then moves
 * the shown span on. The setters run apart from it and hand over only the atomic parsed mode; the
 * ring and its span change together under the traces lock when the rate changes.
 */
#include "meters/timedomain/lissajous/LissajousMeterTrace.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "meters/measure/LegacyNames.h"
#include "meters/measure/TraceColor.h"

#include <algorithm>
#include <cmath>

REGISTER_METER_TRACE(LissajousMeterTrace)

namespace {

// The highest rate a span is made for, as the input's rings.
constexpr double lissajousHighestRate = 1.0e6;
constexpr double lissajousDefaultRate = 48000;

std::unique_ptr<DisplayChannels> lissajousDisplay(quint64 span)
{
    // One block beyond the span leaves room to write the next block: at 48 kHz, 2,401 + 512 =
    // 2,913 frames.
    return std::make_unique<DisplayChannels>(2, span + LissajousMeterTrace::blockFrames);
}

} // namespace

LissajousMeterTrace::LissajousMeterTrace()
    : TwoSignalTrace(blockFrames),
      color_(QColor::fromRgbF(0, 1, 0, 1)),
      span_(spanForSampleRate(lissajousDefaultRate)),
      display_(lissajousDisplay(span_))
{
    // Through the setter, so that the parsed mode starts in step with the name.
    setMode(Names::modes.first());
    style_ = Names::styles.first();
}

quint64 LissajousMeterTrace::spanForSampleRate(double sampleRate) noexcept
{
    // NaN and infinite rates count as 0, which keeps the conversion to an integer below defined.
    // 44.1 kHz gives 2,205 + 1 = 2,206 frames; 8 kHz gives 401, raised to a block's 512.
    const double rate = std::isfinite(sampleRate) ? std::clamp(sampleRate, 0.0, lissajousHighestRate) : 0.0;
    return std::max(quint64(std::ceil(rate / lowestFrequency)) + 1, blockFrames);
}

bool LissajousMeterTrace::initializeForSampleRate(double sampleRate, quint64 maxFrames, ZEPErrorRef *error)
{
    if (!TwoSignalTrace::initializeForSampleRate(sampleRate, maxFrames, error))
        return false;
    const quint64 span = spanForSampleRate(sampleRate);
    // Allocated before the lock is taken. The swap leaves the old ring in `display`, which frees
    // it on return, after the lock.
    std::unique_ptr<DisplayChannels> display = lissajousDisplay(span);
    changeUnderTracesLock([&] {
        span_ = span;
        display_.swap(display);
    });
    return true;
}

LissajousMeterTrace::~LissajousMeterTrace() = default;

void LissajousMeterTrace::setMode(const QString &mode)
{
    // Relaxed order is enough, as the render thread reads no other data on the strength of this
    // value.
    parsedMode_.store(LissajousFigure::modeNamed(mode), std::memory_order_relaxed);
    setAndAnnounce(mode_, mode, Key::mode);
}

void LissajousMeterTrace::setStyle(const QString &style)
{
    setAndAnnounce(style_, style, Key::style);
}

void LissajousMeterTrace::setColor(const QColor &color)
{
    setAndAnnounce(color_, color, Key::color);
}

void LissajousMeterTrace::clear()
{
    TwoSignalTrace::clear();
    display_->clear();
}

void LissajousMeterTrace::takeBlocks(ZEPAudioBufferList &x, ZEPAudioBufferList &y) noexcept
{
    // `angles_` and `radii_` hold one block, so no more frames than that may be taken.
    const quint64 frames = std::min({x.frames(), y.frames(), blockFrames});
    const float *xs = x.channel(0);
    const float *ys = y.channel(0);
    // Read once, so a mode set midway cannot split a block between two kinds of values.
    const LissajousFigure::Mode mode = parsedMode();
    // The span shows one mode's channels: angles and radii are no samples.
    if (mode != spanMode_) {
        display_->clear();
        spanMode_ = mode;
    }
    if (mode == LissajousFigure::Mode::XY || mode == LissajousFigure::Mode::Vector) {
        display_->append(0, xs, frames);
        display_->append(1, ys, frames);
    } else {
        // Both stereographs store the same angles and radii; the layer passes the mode on when it
        // places the points.
        for (quint64 i = 0; i < frames; ++i) {
            const LissajousFigure::Polar polar = LissajousFigure::stereographPoint(xs[i], ys[i]);
            angles_[i] = polar.angle;
            radii_[i] = polar.radius;
        }
        display_->append(0, angles_.data(), frames);
        display_->append(1, radii_.data(), frames);
    }
    // Only after both channels have the block, so that they move on by the same frames.
    display_->advance(frames, span_);
}

QVariantMap LissajousMeterTrace::properties() const
{
    QVariantMap properties = TwoSignalTrace::properties();
    properties.insert(Key::style, style_);
    properties.insert(Key::mode, mode_);
    properties.insert(Key::color, TraceColor::dictionaryForColor(color_));
    return properties;
}

void LissajousMeterTrace::setProperties(const QVariantMap &properties)
{
    // Keys that are absent leave their values as they are; the rest go through the setters.
    TwoSignalTrace::setProperties(properties);
    if (auto style = ZEPPlist::string(properties, {Key::style}))
        setStyle(*style);
    if (auto style = LegacyNames::nameForInteger(properties, Key::legacyType, Names::styles))
        setStyle(*style);
    if (auto mode = ZEPPlist::string(properties, {Key::mode}))
        setMode(*mode);
    if (auto stored = ZEPPlist::dictionary(properties, {Key::color}))
        if (auto color = TraceColor::colorForDictionary(*stored))
            setColor(*color);
}
