/*
 * Runs a meter from creation to teardown: it sets up the processor and the window companions,
 * passes audio to the traces, and writes and restores the settings. Creation goes through the
 * registry and then init, and a meter whose init fails is dropped. The trace list is shared
 * between the code that edits it and the code that analyses audio, with the traces lock between
 * them; analysis gives up a block rather than wait. Restoring checks the class first, then applies
 * processor settings, window, name and traces in that order.
 */
#include "meters/model/Meter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/model/MeterCompanionNames.h"
#include "meters/model/MeterProcessor.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/MeterSettingsDefaults.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <mutex>

REGISTER_METER(Meter)

namespace {

// Window coordinates beyond this reach no screen; they would overflow the
// window system's integers.
constexpr double largestCoordinate = 1e6;

// The numbers of a platform text form of a point, size or rectangle
// ("{x, y}", "{{x, y}, {w, h}}"); none unless exactly `count` finite ones
// within the reach of a screen.
std::optional<QList<double>> numbersOfText(const QString &text, qsizetype count)
{
    // Braces and commas are ignored, so "{{10, 20}, {300, 200}}" yields 10, 20, 300 and 200, and
    // the count alone tells a point from a rectangle. Words such as "nan" match nothing and leave
    // the count short.
    static const QRegularExpression number(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    QList<double> numbers;
    for (auto it = number.globalMatch(text); it.hasNext();) {
        const double value = it.next().captured().toDouble();
        // An exponent too large for a double, as in "1e999", converts to infinity and has to be
        // refused as well.
        if (!std::isfinite(value) || std::fabs(value) > largestCoordinate)
            return std::nullopt;
        numbers.append(value);
    }
    if (numbers.size() != count)
        return std::nullopt;
    return numbers;
}

// Writes the form that rectOfText reads back, with up to 15 significant digits, so fractions of a
// point survive saving.
QString textOfRect(const QRectF &rect)
{
    const auto n = [](double value) { return QString::number(value, 'g', 15); };
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(n(rect.x()), n(rect.y()), n(rect.width()), n(rect.height()));
}

std::optional<QRectF> rectOfText(const QString &text)
{
    auto numbers = numbersOfText(text, 4);
    // A negative origin is kept, since a window may lie left of or beyond the main screen's
    // origin; a negative width or height is refused.
    if (!numbers || (*numbers)[2] < 0 || (*numbers)[3] < 0)
        return std::nullopt;
    return QRectF((*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]);
}

} // namespace

// The processor and the traces are shared pointers that others may still hold, so each has its
// plain pointer to this meter cleared before the meter lets go of it. The derived part is already
// destroyed here, so virtual calls reach no override of a family.
Meter::~Meter()
{
    // Normally gone already (see tearingDownCompanionsFirst).
    companions_.reset();
    if (processor_)
        processor_->setMeter(nullptr);
    processor_.reset();
    name_.clear();
    for (const auto &trace : traces_)
        trace->setMeter(nullptr);
    traces_.clearWithoutAnnouncing(tracesLock_);
}

// Returns null with an error both for an unknown class and for a failed init. The wrapping comes
// before init, so that a meter whose init fails after making companions is also torn down in the
// right order.
std::shared_ptr<Meter> Meter::meterWithClassName(const QString &className, ZEPErrorRef *error)
{
    auto meter = MeterRegistry::shared().create(className);
    if (meter)
        meter = tearingDownCompanionsFirst(std::move(meter));
    if (!meter) {
        MeterError::report(error, MeterError::UnknownMeterClass, "MeterError_action_creatingMeter");
        return nullptr;
    }
    if (!meter->init(error))
        return nullptr;
    return meter;
}

// The rate of 44100 holds until initializeForSampleRate gives the real one. The processor is made
// before the companions, so their factory receives a meter that already has one. No factory at all
// is fine and leaves the meter without companions; a factory that returns nothing fails the init.
bool Meter::init(ZEPErrorRef *error)
{
    sampleRate_ = 44100;
    running_.store(true, std::memory_order_relaxed);
    name_ = ZEPLocalizedString(className() + QStringLiteral("_title"));
    if (!createProcessor(error))
        return false;
    if (const auto &factory = MeterCompanions::factory()) {
        companions_ = factory(*this, className());
        if (!companions_)
            return MeterError::report(error, MeterError::NoWindowController, "MeterError_action_creatingMeter");
    }
    return true;
}

// Prefers the processor class named after the family and falls back to the plain MeterProcessor
// when none is registered. A registered class that cannot be made fails the meter instead of
// falling back.
bool Meter::createProcessor(ZEPErrorRef *error)
{
    // Only a registered meter processor can be the family's own node.
    const QString familyProcessor = MeterCompanionNames::processor(className());
    if (ZEPAudioProcessorRegistry::shared().contains(familyProcessor)) {
        auto made = ZEPAudioProcessor::makeWithClassName(familyProcessor, error);
        if (!made)
            return false;
        // A registered processor of another kind makes the cast null, and the plain one is then
        // made below.
        processor_ = std::dynamic_pointer_cast<MeterProcessor>(made);
    }
    if (!processor_)
        processor_ = ZEPAudioProcessor::make<MeterProcessor>(error);
    if (!processor_)
        return false;
    processor_->setMeter(this);
    return true;
}

// Stops at the first trace that fails; the traces before it stay prepared, and the new rate and
// frame limit are kept even then.
bool Meter::initializeForSampleRate(double sampleRate, quint64 maxFrames, ZEPErrorRef *error)
{
    sampleRate_ = sampleRate;
    maxFrames_ = maxFrames;
    for (const auto &trace : traces_)
        if (!trace->prepareForSampleRate(sampleRate_, maxFrames, error))
            return false;
    return true;
}

void Meter::analyze(const ZEPAudioBufferList &buffer) noexcept
{
    if (!isRunning())
        return;
    // Waiting here would stall the audio while the list is being edited, so a held lock costs the
    // traces this block, which is counted. A stopped meter returns earlier and adds nothing to the
    // count.
    std::unique_lock lock(tracesLock_, std::try_to_lock);
    if (!lock.owns_lock()) {
        skippedBlocks_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    analyzeTraces(buffer);
}

// Expects the traces lock to be held. A disabled trace gets no input, so blocks that pass
// meanwhile are missing from its state.
void Meter::analyzeTraces(const ZEPAudioBufferList &buffer) noexcept
{
    for (const auto &trace : traces_)
        if (trace->isEnabled())
            trace->analyze(buffer);
}

bool Meter::measuresSource(const QString &deviceUID) const
{
    for (const auto &trace : traces())
        if (trace->isEnabled())
            for (const Bundle *bundle : trace->measuredBundles())
                if (bundle && bundle->isAvailable() && bundle->deviceUID() == deviceUID)
                    return true;
    return false;
}

bool Meter::uninitialize(ZEPErrorRef *)
{
    return true;
}

// Stops at the first failure, so later traces may still hold their resources when this returns
// false.
bool Meter::releaseTraces(ZEPErrorRef *error)
{
    for (const auto &trace : traces_)
        if (!trace->release(error))
            return false;
    return true;
}

void Meter::insertTraces(const Traces &traces, const QList<quint64> &indexes)
{
    // Checked before the traces are touched; otherwise a refused insertion would leave them
    // pointing at a meter that does not hold them. The pointer is then set before the insertion,
    // so a trace in the list already knows its meter.
    if (!traces_.canInsert(traces, indexes))
        return;
    for (const auto &trace : traces)
        trace->setMeter(this);
    traces_.insert(traces, indexes, tracesLock_);
}

void Meter::removeTracesAtIndexes(const QList<quint64> &indexes)
{
    // The traces are looked up before the removal, because afterwards the same indexes would name
    // others.
    for (const auto &trace : traces_.atIndexes(ZEPListIndexes::removalIndexes(indexes, traces_.count())))
        trace->setMeter(nullptr);
    // The removed traces are released on return, outside the lock.
    traces_.remove(indexes, tracesLock_);
}

// The processor's settings are the base, and the meter's own values are inserted after them,
// replacing equal keys. Without companions the frame is written as "{{0, 0}, {0, 0}}".
QVariantMap Meter::properties() const
{
    QVariantMap properties = processor_ ? processor_->settings() : QVariantMap();
    properties.insert(Key::className, className());
    properties.insert(Key::name, name_);
    properties.insert(Key::frame, textOfRect(companions_ ? companions_->frame() : QRectF()));
    properties.insert(Key::isTitleBarHidden, companions_ && companions_->isTitleBarHidden());
    QVariantList traces;
    for (const auto &trace : traces_)
        traces.append(trace->properties());
    properties.insert(Key::traces, traces);
    return properties;
}

// The current key wins over the older one. "QVLevel" and "QVLevelMeter" both become "LevelMeter";
// with neither key the result is empty.
QString Meter::storedClassName(const QVariantMap &properties)
{
    if (auto current = ZEPPlist::string(properties, {Key::className}))
        return *current;
    auto legacy = ZEPPlist::string(properties, {Key::legacyClassName});
    if (!legacy)
        return {};
    // Older documents prefix their class names with "QV"; names without
    // it ("LevelMeter") are taken as they are.
    QString name = legacy->startsWith(QStringLiteral("QV")) ? legacy->mid(2) : *legacy;
    if (!name.endsWith(QStringLiteral("Meter")))
        name += QStringLiteral("Meter");
    return name;
}

// Derives the height from the width and moves the origin so that y plus height stays the same. A
// 400 x 300 frame at y 50 with a ratio of 2:1 gets the height 200 + 23 = 223 and y 127, and 127 +
// 223 is again 350. A ratio with a zero side leaves the frame as stored.
QRectF Meter::legacyFrame(QPointF origin, QSizeF size, QSizeF aspectRatio) noexcept
{
    if (aspectRatio.width() > 0 && aspectRatio.height() > 0) {
        const double height = aspectRatio.height() / aspectRatio.width() * size.width() + 23;
        origin.ry() += size.height() - height;
        size.setHeight(height);
    }
    return QRectF(origin, size);
}

// The older size serves when the frame is absent or unreadable. It is returned as stored, without
// the height correction of legacyFrame.
std::optional<QSizeF> Meter::storedWindowSize(const QVariantMap &properties)
{
    if (auto text = ZEPPlist::string(properties, {Key::frame}))
        if (auto frame = rectOfText(*text))
            return frame->size();
    if (auto text = ZEPPlist::string(properties, {Key::legacySize}))
        if (auto extent = numbersOfText(*text, 2); extent && (*extent)[0] >= 0 && (*extent)[1] >= 0)
            return QSizeF((*extent)[0], (*extent)[1]);
    return std::nullopt;
}

bool Meter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    // Tested before anything is changed, so settings of another class leave the meter as it was. A
    // processor that refuses its settings likewise ends the call before window, name and traces
    // are touched.
    if (storedClassName(properties) != className())
        return MeterError::reportWithAction(error, MeterError::PropertiesOfAnotherClass,
                                            ZEPLocalizedString(QStringLiteral("MeterError_action_settingProperties")));
    if (processor_ && !processor_->setSettings(properties, error))
        return false;
    restoreWindow(properties);
    if (auto name = ZEPPlist::string(properties, {Key::name, Key::legacyName}))
        setName(ZEPLocalizedString(*name));
    replaceAllTraces(properties);
    return true;
}

void Meter::restoreWindow(const QVariantMap &properties)
{
    if (!companions_)
        return;
    if (auto hidden = ZEPPlist::boolean(properties, {Key::isTitleBarHidden}))
        companions_->setTitleBarHidden(*hidden);
    // The older key stores visibility, so it is inverted; applied second, it wins when both are
    // stored.
    if (auto visible = ZEPPlist::boolean(properties, {Key::legacyTitleBarVisible}))
        companions_->setTitleBarHidden(!*visible);
    if (auto text = ZEPPlist::string(properties, {Key::frame}))
        if (auto frame = rectOfText(*text))
            companions_->restoreFrame(*frame);
    auto origin = ZEPPlist::string(properties, {Key::legacyOrigin});
    auto size = ZEPPlist::string(properties, {Key::legacySize});
    // Origin and size are needed together, and both must parse; this frame is applied after the
    // current one and would replace it.
    if (origin && size) {
        auto point = numbersOfText(*origin, 2);
        auto extent = numbersOfText(*size, 2);
        if (point && extent && (*extent)[0] >= 0 && (*extent)[1] >= 0)
            companions_->restoreFrame(
                legacyFrame({(*point)[0], (*point)[1]}, {(*extent)[0], (*extent)[1]}, companions_->aspectRatio()));
    }
}

void Meter::replaceAllTraces(const QVariantMap &properties)
{
    auto stored = ZEPPlist::array(properties, {Key::traces, Key::legacyTraces});
    // Without a stored list the present traces stay, whereas an empty list removes them all.
    if (!stored)
        return;
    if (!traces_.empty())
        removeTracesAtIndexes(ZEPListIndexes::allIndexes(traces_.count()));
    const QString traceClass = MeterCompanionNames::trace(className());
    Traces made;
    QList<quint64> indexes;
    for (const QVariant &entry : *stored) {
        if (!ZEPPlist::isDictionary(entry))
            continue;
        auto trace = MeterTrace::traceWithClassName(traceClass);
        if (!trace) {
            MeterCompanionNames::reportMissing(className(), traceClass);
            // A plain trace stands in when the family's class cannot be made, so the entry keeps
            // its place in the order.
            trace = MeterTrace::trace();
        }
        // Settings are applied before the insertion, so analysis does not meet a half-configured
        // trace.
        trace->setProperties(entry.toMap());
        // Counts the traces made, not the entries read: if the second of three is no dictionary,
        // the others get 0 and 1 without a gap.
        indexes.append(quint64(made.size()));
        made.push_back(trace);
    }
    if (!made.empty())
        insertTraces(made, indexes);
}

void Meter::setRunning(bool running)
{
    // The flag is tested at the start of each block, so stopping needs no traces lock and takes
    // effect with the next block.
    setAndAnnounce(running_, running, Key::running, Announce::ifChanged);
}

void Meter::setName(const QString &name)
{
    setAndAnnounce(name_, name, Key::name);
}
