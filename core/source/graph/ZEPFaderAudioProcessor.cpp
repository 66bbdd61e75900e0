/*
 * Scales audio in place, by a ramp from the applied factor to the target or by the curves of
 * automations. render and input both go through process, which holds scalarLock_ for the whole
 * block and places the block on a time line in seconds. process offers that span to each
 * automation through playAutomation, and runs the plain ramp only when none of them played. Both
 * routes finish with applyTarget, so the next block starts from the current target.
 */
#include "graph/ZEPFaderAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "graph/ZEPAudioAutomation.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPConductorAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

ZEP_REGISTER_PROCESSOR(ZEPFaderAudioProcessor)

namespace {

const QString scalarKey = QStringLiteral("scalar");
const QString gainKey = QStringLiteral("gain");
const QString enabledKey = QStringLiteral("enabled");

float factorForDecibels(float decibels) noexcept
{
    // 0 dB gives 1, 20 dB gives 10 and -20 dB gives 0.1.
    return std::pow(10.0f, decibels / 20.0f);
}

QVariantMap parameterDescription(const char *name, const QVariant &minimum, const char *units)
{
    QVariantMap description{{QStringLiteral("name"), QString::fromLatin1(name)},
                            {QStringLiteral("minimum"), minimum},
                            {QStringLiteral("maximum"), double(std::numeric_limits<float>::max())},
                            {QStringLiteral("isGettable"), true},
                            {QStringLiteral("isSettable"), true}};
    if (units)
        description.insert(QStringLiteral("units"), QString::fromLatin1(units));
    return description;
}

// The frame range [from, to) of a block of n frames, clipped to it.
_NSLongRange framesBetween(qint64 from, qint64 to, quint64 n) noexcept
{
    // Clipping the end first, and the start against it, keeps the length from going negative: with
    // n = 480, the range -100 to 200 becomes frames 0 to 199, and 500 to 600 becomes an empty
    // range at 480.
    const qint64 end = std::clamp<qint64>(to, 0, static_cast<qint64>(n));
    const qint64 start = std::clamp<qint64>(from, 0, end);
    return {static_cast<quint64>(start), static_cast<quint64>(end - start)};
}

} // namespace

// The block being processed, in frames and seconds.
struct ZEPFaderAudioProcessor::Block
{
    double rate;
    qint64 firstFrame; // T0
    quint64 frames; // N
    double start; // S
    double end; // E
    bool sampleAccurate;
    bool running;
};

bool ZEPFaderAudioProcessor::init(ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::init(error))
        return false;
    scalar_ = 1.0f;
    nextScalar_ = 1.0f;
    enabled_ = true;
    setParameters({{scalarKey, parameterDescription("Scalar", qint64(0), nullptr)},
                   {gainKey, parameterDescription("Gain", -double(std::numeric_limits<float>::max()), "dB")}});
    return true;
}

void ZEPFaderAudioProcessor::setScalar(float scalar)
{
    // Keeps the target fixed while process runs. Otherwise a target stored between the ramp and
    // applyTarget would become the applied factor without having been ramped to.
    std::lock_guard lock(scalarLock_);
    nextScalar_.store(scalar, std::memory_order_relaxed);
}

float ZEPFaderAudioProcessor::gain() const noexcept
{
    // A factor of 0 gives minus infinity, and a negative factor gives NaN.
    return 20.0f * std::log10(scalar());
}

void ZEPFaderAudioProcessor::setGain(float gain)
{
    setScalar(factorForDecibels(gain));
}

QVariantMap ZEPFaderAudioProcessor::settings() const
{
    QVariantMap settings = ZEPAudioProcessor::settings();
    settings.insert(scalarKey, double(scalar()));
    settings.insert(enabledKey, isEnabled());
    return settings;
}

bool ZEPFaderAudioProcessor::setSettings(const QVariantMap &settings, ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::setSettings(settings, error))
        return false;
    // The restored factor is only a target: the next processed block ramps to it, unless
    // initialisation applies it first.
    if (auto scalar = ZEPPlist::number(settings, {scalarKey}))
        setScalar(static_cast<float>(*scalar));
    if (auto enabled = ZEPPlist::boolean(settings, {enabledKey}))
        setEnabled(*enabled);
    return true;
}

void ZEPFaderAudioProcessor::applyTarget() noexcept
{
    // Callers hold scalarLock_, which is not recursive.
    scalar_.store(nextScalar_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

bool ZEPFaderAudioProcessor::initializeForRender(ZEPErrorRef *)
{
    if (ZEPAudioConnection *input = inputConnection())
        input->conformToConnection(outputConnection());
    std::lock_guard lock(scalarLock_);
    applyTarget();
    return true;
}

bool ZEPFaderAudioProcessor::initializeForInput(ZEPErrorRef *)
{
    if (ZEPAudioConnection *output = outputConnection())
        output->conformToConnection(inputConnection());
    std::lock_guard lock(scalarLock_);
    applyTarget();
    return true;
}

void ZEPFaderAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(buffer, info);
    // While the fader is disabled a new target stays pending, and the ramp to it runs in the first
    // block after enabling.
    if (isEnabled())
        process(buffer, info);
}

void ZEPFaderAudioProcessor::input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &, ZEPAudioStreamRenderInfo &info)
{
    if (isEnabled())
        process(buffer, info);
    if (ZEPAudioOutputBus *bus = outputBus())
        bus->input(buffer, info);
}

void ZEPFaderAudioProcessor::process(ZEPAudioBufferList &buffer, const ZEPAudioStreamRenderInfo &info) noexcept
{
    std::lock_guard lock(scalarLock_);
    const ZEPAudioConnection *output = outputConnection();
    const double rate = output ? output->sampleRate() : 0.0;
    bool handled = false;
    // Without a rate there is no time line to place automations on.
    if (rate > 0) {
        const quint64 n = buffer.frames();
        const qint64 t0 = info.sampleTime();
        const double start = double(t0) / rate;
        const Block block{
            rate, t0, n, start, start + double(n) / rate, !info.isRealtime() && info.isRunning(), info.isRunning()};
        // In place, in list order: the list is neither copied nor sorted.
        for (const auto &automation : automations())
            if (automation && playAutomation(*automation, buffer, block))
                handled = true;
    }
    // An automation that plays replaces the ramp for this block even if it covers only part of it;
    // playAutomation scales the remaining frames with the plain factors.
    if (!handled) {
        buffer.scaleWithRampStart(scalar(), nextScalar_.load(std::memory_order_relaxed));
        applyTarget();
    }
}

bool ZEPFaderAudioProcessor::playAutomation(const ZEPAudioAutomation &automation, ZEPAudioBufferList &buffer,
                                            const Block &block) noexcept
{
    if (!automation.isEnabled())
        return false;
    const QString &key = automation.parameterKey();
    const bool decibels = key == gainKey;
    if (!decibels && key != scalarKey)
        return false;

    const double a = automation.location();
    const double length = automation.length();
    const double e = a + length;
    const double overlap = std::min(e, block.end) - std::max(a, block.start);
    // Written as a negation so that a NaN overlap is refused too. An automation that merely
    // touches the block's edge, or has length 0, is also left out.
    if (!(overlap > 0))
        return false;

    const auto valueAt = [&](double time) noexcept {
        const float value = automation.valueForLocation(time);
        return decibels ? factorForDecibels(value) : value;
    };
    // Ramped mode: a stopped transport holds the stretch's start value.
    const auto ramp = [&](_NSLongRange range, double from, double to) noexcept {
        // Only the two end values are sampled, so a curve that bends between them is played as a
        // straight line.
        const float first = valueAt(from);
        buffer.scaleWithRampStart(first, block.running ? valueAt(to) : first, range);
    };
    // Sample-accurate mode: frame j of the range gets the value at time(j).
    const auto follow = [&](_NSLongRange range, auto time) noexcept {
        const quint64 channels = buffer.numberOfChannels();
        for (quint64 j = range.location; j < range.location + range.length; ++j) {
            const float factor = valueAt(time(j));
            for (quint64 c = 0; c < channels; ++c)
                buffer.channel(c)[j] *= factor;
        }
    };
    const auto timeOfFrame = [&](quint64 j) noexcept { return block.start + double(j) / block.rate; };

    // p and q are the automation's start and length in frames; subtracting t0 turns time line
    // positions into positions in the block.
    const qint64 p = ZEPConductorAudioProcessor::framesForSeconds(a, block.rate);
    const qint64 q = ZEPConductorAudioProcessor::framesForSeconds(length, block.rate);
    const qint64 t0 = block.firstFrame;
    const quint64 n = block.frames;
    // Both edges count as inside. Since there is an overlap, neither end lying inside means that
    // the automation spans the whole block.
    const bool startsInside = block.start <= a && a <= block.end;
    const bool endsInside = block.start <= e && e <= block.end;
    // Frames ahead of the automation's start play at the applied factor, frames past its end at
    // the target.
    const float before = scalar();
    const float after = nextScalar_.load(std::memory_order_relaxed);

    if (!startsInside && !endsInside) {
        const _NSLongRange all{0, n};
        if (block.sampleAccurate)
            follow(all, timeOfFrame);
        else
            ramp(all, block.start, block.end);
    } else if (!startsInside) {
        const _NSLongRange inside = framesBetween(0, p + q - t0, n);
        if (block.sampleAccurate)
            follow(inside, timeOfFrame);
        else
            ramp(inside, block.start, e);
        buffer.scale(after, framesBetween(p + q - t0, qint64(n), n));
    } else if (endsInside) {
        // At rate 1000, a block of 1000 frames with t0 = 1000 and an automation at 1.25 s lasting
        // 0.5 s give p = 1250 and q = 500: frames 0 to 249 take before, 250 to 749 the curve, and
        // 750 to 999 after.
        buffer.scale(before, framesBetween(0, p - t0, n));
        const _NSLongRange inside = framesBetween(p - t0, p + q - t0, n);
        if (block.sampleAccurate)
            follow(inside, timeOfFrame);
        else
            ramp(inside, a, e);
        buffer.scale(after, framesBetween(p + q - t0, qint64(n), n));
    } else {
        buffer.scale(before, framesBetween(0, p - t0, n));
        const _NSLongRange inside = framesBetween(p - t0, qint64(n), n);
        // Time counts from a here, not from the block's start, so the first frame of the range
        // gets exactly the value at the automation's start even when a falls between two frames.
        if (block.sampleAccurate)
            follow(inside, [&](quint64 j) { return a + double(j - inside.location) / block.rate; });
        else
            ramp(inside, a, block.end);
    }
    // The target counts as applied from here on, even when the automation covered the whole block
    // and neither plain factor was used.
    applyTarget();
    return true;
}
