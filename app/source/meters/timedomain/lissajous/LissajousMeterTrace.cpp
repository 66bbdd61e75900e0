#include "meters/timedomain/lissajous/LissajousMeterTrace.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "meters/measure/LegacyNames.h"
#include "meters/measure/TraceColor.h"

#include <algorithm>

REGISTER_METER_TRACE(LissajousMeterTrace)

LissajousMeterTrace::LissajousMeterTrace() : TwoSignalTrace(blockFrames), color_(QColor::fromRgbF(0, 1, 0, 1))
{
    setMode(Names::modes.first());
    style_ = Names::styles.first();
    display_.setFrames(blockFrames);
}

LissajousMeterTrace::~LissajousMeterTrace() = default;

void LissajousMeterTrace::setMode(const QString &mode)
{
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
    display_.clear();
    display_.setFrames(blockFrames);
}

void LissajousMeterTrace::takeBlocks(ZEPAudioBufferList &x, ZEPAudioBufferList &y) noexcept
{
    const quint64 frames = std::min({x.frames(), y.frames(), blockFrames});
    const float *xs = x.channel(0);
    const float *ys = y.channel(0);
    const LissajousFigure::Mode mode = parsedMode();
    if (mode == LissajousFigure::Mode::XY || mode == LissajousFigure::Mode::Vector) {
        display_.write(0, xs, frames);
        display_.write(1, ys, frames);
    } else {
        for (quint64 i = 0; i < frames; ++i) {
            const LissajousFigure::Polar polar = LissajousFigure::stereographPoint(xs[i], ys[i]);
            angles_[i] = polar.angle;
            radii_[i] = polar.radius;
        }
        display_.write(0, angles_.data(), frames);
        display_.write(1, radii_.data(), frames);
    }
    display_.setFrames(frames);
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
