#include "meters/model/Meter.h"

#include "foundation/ZEPLocalizedString.h"
#include "foundation/ZEPPropertyList.h"
#include "meters/model/ListIndexes.h"
#include "meters/model/MeterProcessor.h"
#include "meters/settings/MeterSettingsDefaults.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

REGISTER_METER(Meter)

namespace {

const QString tracesKey = QStringLiteral("traces");

// Window coordinates beyond this reach no screen; they would overflow the
// window system's integers.
constexpr double largestCoordinate = 1e6;

// The numbers of a platform text form of a point, size or rectangle
// ("{x, y}", "{{x, y}, {w, h}}"); none unless exactly `count` finite ones
// within the reach of a screen.
std::optional<QList<double>> numbersOfText(const QString &text, qsizetype count)
{
    static const QRegularExpression number(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    QList<double> numbers;
    for (auto it = number.globalMatch(text); it.hasNext();) {
        const double value = it.next().captured().toDouble();
        if (!std::isfinite(value) || std::fabs(value) > largestCoordinate)
            return std::nullopt;
        numbers.append(value);
    }
    if (numbers.size() != count)
        return std::nullopt;
    return numbers;
}

QString textOfRect(const QRectF &rect)
{
    const auto n = [](double value) { return QString::number(value, 'g', 15); };
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(n(rect.x()), n(rect.y()), n(rect.width()), n(rect.height()));
}

std::optional<QRectF> rectOfText(const QString &text)
{
    auto numbers = numbersOfText(text, 4);
    if (!numbers || (*numbers)[2] < 0 || (*numbers)[3] < 0)
        return std::nullopt;
    return QRectF((*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]);
}

} // namespace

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
    std::lock_guard lock(tracesLock_);
    traces_.clear();
}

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

bool Meter::createProcessor(ZEPErrorRef *error)
{
    // Only a registered meter processor can be the family's own node.
    const QString familyProcessor = className() + QStringLiteral("Processor");
    if (ZEPAudioProcessorRegistry::shared().contains(familyProcessor)) {
        auto made = ZEPAudioProcessor::makeWithClassName(familyProcessor, error);
        if (!made)
            return false;
        processor_ = std::dynamic_pointer_cast<MeterProcessor>(made);
    }
    if (!processor_)
        processor_ = ZEPAudioProcessor::make<MeterProcessor>(error);
    if (!processor_)
        return false;
    processor_->setMeter(this);
    return true;
}

bool Meter::initializeForSampleRate(double sampleRate, quint64 maxFrames, ZEPErrorRef *error)
{
    sampleRate_ = sampleRate;
    for (const auto &trace : traces_)
        if (!trace->initializeForSampleRate(sampleRate_, maxFrames, error))
            return false;
    return true;
}

void Meter::analyze(const ZEPAudioBufferList &buffer) noexcept
{
    if (!isRunning())
        return;
    std::lock_guard lock(tracesLock_);
    for (const auto &trace : traces_)
        if (trace->isEnabled())
            trace->analyze(buffer);
}

bool Meter::uninitialize(ZEPErrorRef *error)
{
    for (const auto &trace : traces_)
        if (!trace->uninitialize(error))
            return false;
    return true;
}

std::shared_ptr<MeterTrace> Meter::objectInTracesAtIndex(quint64 index) const
{
    return index < traces_.size() ? traces_[index] : nullptr;
}

Meter::Traces Meter::tracesAtIndexes(const QList<quint64> &indexes) const
{
    Traces found;
    for (quint64 index : indexes)
        if (index < traces_.size())
            found.push_back(traces_[index]);
    return found;
}

qint64 Meter::indexOfObjectInTraces(const MeterTrace *trace) const noexcept
{
    for (std::size_t i = 0; i < traces_.size(); ++i)
        if (traces_[i].get() == trace)
            return qint64(i);
    return -1;
}

void Meter::insertObject(const std::shared_ptr<MeterTrace> &trace, quint64 index)
{
    insertTraces({trace}, {index});
}

void Meter::insertTraces(const Traces &traces, const QList<quint64> &indexes)
{
    if (traces.empty() || quint64(indexes.size()) != traces.size()
        || std::any_of(traces.begin(), traces.end(), [](const auto &trace) { return !trace; }))
        return;
    if (!ListIndexes::canInsertAt(indexes, traces_.size()))
        return;
    QVariantList inserted;
    for (const auto &trace : traces) {
        trace->setMeter(this);
        inserted.append(QVariant::fromValue(trace));
    }
    {
        std::lock_guard lock(tracesLock_);
        for (qsizetype i = 0; i < indexes.size(); ++i)
            traces_.insert(traces_.begin() + qsizetype(indexes[i]), traces[std::size_t(i)]);
    }
    didInsert(tracesKey, ZEPIndexes(indexes.begin(), indexes.end()), inserted);
}

void Meter::removeObjectFromTracesAtIndex(quint64 index)
{
    removeTracesAtIndexes({index});
}

void Meter::removeTracesAtIndexes(const QList<quint64> &indexes)
{
    const QList<quint64> sorted = ListIndexes::removalIndexes(indexes, traces_.size());
    if (sorted.isEmpty())
        return;
    Traces removed = tracesAtIndexes(sorted);
    QVariantList removedValues;
    for (const auto &trace : removed) {
        trace->setMeter(nullptr);
        removedValues.append(QVariant::fromValue(trace));
    }
    {
        std::lock_guard lock(tracesLock_);
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
            traces_.erase(traces_.begin() + qsizetype(*it));
    }
    // The removed traces are released here, outside the lock.
    didRemove(tracesKey, ZEPIndexes(sorted.begin(), sorted.end()), removedValues);
}

QVariantMap Meter::properties() const
{
    QVariantMap properties = processor_ ? processor_->settings() : QVariantMap();
    properties.insert(QStringLiteral("class"), className());
    properties.insert(QStringLiteral("name"), name_);
    properties.insert(QStringLiteral("frame"), textOfRect(companions_ ? companions_->frame() : QRectF()));
    properties.insert(QStringLiteral("isTitleBarHidden"), companions_ && companions_->isTitleBarHidden());
    QVariantList traces;
    for (const auto &trace : traces_)
        traces.append(trace->properties());
    properties.insert(tracesKey, traces);
    return properties;
}

QString Meter::storedClassName(const QVariantMap &properties)
{
    if (auto current = ZEPPlist::string(properties, {QStringLiteral("class")}))
        return *current;
    auto legacy = ZEPPlist::string(properties, {QStringLiteral("Class")});
    if (!legacy)
        return {};
    // Older documents prefix their class names with "QV"; names without
    // it ("LevelMeter") are taken as they are.
    QString name = legacy->startsWith(QStringLiteral("QV")) ? legacy->mid(2) : *legacy;
    if (!name.endsWith(QStringLiteral("Meter")))
        name += QStringLiteral("Meter");
    return name;
}

QRectF Meter::legacyFrame(QPointF origin, QSizeF size, QSizeF aspectRatio) noexcept
{
    if (aspectRatio.width() > 0 && aspectRatio.height() > 0) {
        const double height = aspectRatio.height() / aspectRatio.width() * size.width() + 23;
        origin.ry() += size.height() - height;
        size.setHeight(height);
    }
    return QRectF(origin, size);
}

bool Meter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    if (storedClassName(properties) != className())
        return MeterError::reportWithAction(error, MeterError::PropertiesOfAnotherClass,
                                            ZEPLocalizedString(QStringLiteral("MeterError_action_settingProperties")));
    if (processor_ && !processor_->setSettings(properties, error))
        return false;
    restoreWindow(properties);
    if (auto name = ZEPPlist::string(properties, {QStringLiteral("name"), QStringLiteral("Window Title")}))
        setName(ZEPLocalizedString(*name));
    replaceAllTraces(properties);
    return true;
}

void Meter::restoreWindow(const QVariantMap &properties)
{
    if (!companions_)
        return;
    if (auto hidden = ZEPPlist::boolean(properties, {QStringLiteral("isTitleBarHidden")}))
        companions_->setTitleBarHidden(*hidden);
    if (auto visible = ZEPPlist::boolean(properties, {QStringLiteral("Title Bar Visible")}))
        companions_->setTitleBarHidden(!*visible);
    if (auto text = ZEPPlist::string(properties, {QStringLiteral("frame")}))
        if (auto frame = rectOfText(*text))
            companions_->setFrame(*frame);
    auto origin = ZEPPlist::string(properties, {QStringLiteral("Origin")});
    auto size = ZEPPlist::string(properties, {QStringLiteral("Size")});
    if (origin && size) {
        auto point = numbersOfText(*origin, 2);
        auto extent = numbersOfText(*size, 2);
        if (point && extent && (*extent)[0] >= 0 && (*extent)[1] >= 0)
            companions_->setFrame(
                legacyFrame({(*point)[0], (*point)[1]}, {(*extent)[0], (*extent)[1]}, companions_->aspectRatio()));
    }
}

void Meter::replaceAllTraces(const QVariantMap &properties)
{
    auto stored = ZEPPlist::array(properties, {tracesKey, QStringLiteral("Traces")});
    if (!stored)
        return;
    if (!traces_.empty())
        removeTracesAtIndexes(ListIndexes::allIndexes(traces_.size()));
    const QString traceClass = className() + QStringLiteral("Trace");
    Traces made;
    QList<quint64> indexes;
    for (const QVariant &entry : *stored) {
        if (!ZEPPlist::isDictionary(entry))
            continue;
        auto trace = MeterTrace::traceWithClassName(traceClass);
        if (!trace)
            trace = MeterTrace::trace();
        trace->setProperties(entry.toMap());
        indexes.append(quint64(made.size()));
        made.push_back(trace);
    }
    if (!made.empty())
        insertTraces(made, indexes);
}

void Meter::setRunning(bool running)
{
    const bool old = running_.exchange(running, std::memory_order_relaxed);
    if (old != running)
        didChangeValue(QStringLiteral("running"), old, running);
}

void Meter::setName(const QString &name)
{
    const QString old = name_;
    name_ = name;
    didChangeValue(QStringLiteral("name"), old, name);
}
