/*
 * Computes a value over a stretch of time: a time inside the stretch is scaled to 0...1, shaped by
 * the value map and spread between minimum and maximum. A property dictionary carries the state
 * for storing and copying. The setters of the two bounds consult the attached processor, whereas
 * loading stores the bounds directly and so needs no processor.
 */
#include "graph/ZEPAudioAutomation.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/system/ZEPClassRegistry.h"
#include "graph/ZEPAudioProcessor.h"
#include "graph/ZEPValueMap.h"

#include <cmath>

ZEP_REGISTER_CLASS(ZEPAudioAutomation, ZEPAudioAutomation)

namespace {

// Both ends belong to the stretch; a NaN time belongs nowhere.
bool stretchContains(double time, double location, double length) noexcept
{
    return time >= location && time <= location + length;
}

// A stored number that is finite as a double, or as a float when `asFloat`.
std::optional<double> finiteNumber(const QVariantMap &dictionary, const QString &key, bool asFloat = false)
{
    auto number = ZEPPlist::number(dictionary, {key});
    // A number such as 1e39 is finite as a double but too large for a float, so values kept as
    // floats are tested in that type.
    if (!number || !std::isfinite(asFloat ? static_cast<double>(static_cast<float>(*number)) : *number))
        return std::nullopt;
    return number;
}

} // namespace

std::shared_ptr<ZEPAudioAutomation> ZEPAudioAutomation::automationWithClassName(const QString &name)
{
    // An empty name, or one the registry makes nothing for, falls back to the plain class, so
    // callers need not test for null.
    if (!name.isEmpty())
        if (auto made = ZEPClassRegistry<ZEPAudioAutomation>::shared().create(name))
            return made;
    return std::make_shared<ZEPAudioAutomation>();
}

ZEPAudioAutomation::ZEPAudioAutomation() : ZEPAudioAutomation(QStringLiteral("ZEPValueMap")) {}

ZEPAudioAutomation::ZEPAudioAutomation(const QString &valueMapClass)
    : valueMapClass_(valueMapClass), valueMap_(ZEPClassRegistry<ZEPValueMap>::shared().create(valueMapClass))
{
    // The other methods use the map without a test, so a name that makes no map must still leave
    // one here.
    if (!valueMap_)
        valueMap_ = std::make_shared<ZEPValueMap>();
    valueMap_->setType(QStringLiteral("segmented"));
}

ZEPAudioAutomation::~ZEPAudioAutomation() = default;

std::shared_ptr<ZEPAudioAutomation> ZEPAudioAutomation::copy() const
{
    // The copy is built from the class name and the property dictionary; the processor is not
    // among the properties written here.
    auto copied = automationWithClassName(className());
    copied->setProperties(properties());
    return copied;
}

QVariantMap ZEPAudioAutomation::properties() const
{
    QVariantMap properties{
        {QStringLiteral("class"), className()},
        {QStringLiteral("location"), location()},
        {QStringLiteral("length"), length()},
        {QStringLiteral("valueMap"), valueMap_->properties()},
        {QStringLiteral("minimum"), static_cast<double>(minimum())},
        {QStringLiteral("maximum"), static_cast<double>(maximum())},
        {QStringLiteral("enabled"), isEnabled()},
    };
    // A property list has no null: an automation without a key stores none.
    if (!parameterKey_.isEmpty())
        properties.insert(QStringLiteral("parameterKey"), parameterKey_);
    return properties;
}

void ZEPAudioAutomation::setProperties(const QVariantMap &properties)
{
    if (auto location = finiteNumber(properties, QStringLiteral("location")))
        setLocation(*location);
    if (auto length = finiteNumber(properties, QStringLiteral("length")))
        setLength(*length);
    // Read after the flat keys, so where both forms are present the nested range wins. A missing
    // or non-finite number leaves the field as it was.
    if (auto range = ZEPPlist::dictionary(properties, {QStringLiteral("range")})) {
        if (auto location = finiteNumber(*range, QStringLiteral("location")))
            setLocation(*location);
        if (auto length = finiteNumber(*range, QStringLiteral("length")))
            setLength(*length);
    }
    if (auto map = ZEPPlist::dictionary(properties, {QStringLiteral("valueMap")}))
        valueMap_->setProperties(*map);
    // Stored bounds were clamped when they were set; they are taken as they are.
    if (auto minimum = finiteNumber(properties, QStringLiteral("minimum"), true))
        minimum_.store(static_cast<float>(*minimum), std::memory_order_relaxed);
    if (auto maximum = finiteNumber(properties, QStringLiteral("maximum"), true))
        maximum_.store(static_cast<float>(*maximum), std::memory_order_relaxed);
    if (auto enabled = ZEPPlist::boolean(properties, {QStringLiteral("enabled")}))
        setEnabled(*enabled);
    if (auto key = ZEPPlist::string(properties, {QStringLiteral("parameterKey")}))
        setParameterKey(*key);
}

float ZEPAudioAutomation::valueForLocation(double time) const noexcept
{
    // Outside the stretch the answer is plain 0, even when that lies beyond the bounds.
    if (!stretchContains(time, location(), length()))
        return 0.0f;
    // Widened so that bounds a float span apart (the lowest float to 0 and
    // beyond) cannot overflow; the result lies between them.
    const double low = minimum();
    const double high = maximum();
    // Between -60 and 0, a mapped value of 0.5 gives -60 + 60 * 0.5 = -30.
    return static_cast<float>(low + (high - low) * double(normalizedValueForLocation(time)));
}

float ZEPAudioAutomation::normalizedValueForLocation(double time) const noexcept
{
    const double location = this->location();
    const double length = this->length();
    if (!stretchContains(time, location, length))
        return 0.0f;
    // A stretch of length 0 contains just its own location, where the division would be 0 / 0.
    // With location 10 and length 4, time 11 gives 0.25.
    float x = length == 0.0 ? 0.0f : static_cast<float>((time - location) / length);
    // Rounding at the far end, or infinite bounds, can step outside 0...1.
    if (!(x > 0.0f))
        x = 0.0f;
    else if (x > 1.0f)
        x = 1.0f;
    return valueMap_->outputValueForInputValue(x);
}

void ZEPAudioAutomation::setStart(double start) noexcept
{
    // Moves the start and keeps the end. The length goes first because it needs the old location:
    // from 10 with length 4, a start of 11 gives length 3, and the end stays 14.
    setLength(length() - (start - location()));
    setLocation(start);
}

void ZEPAudioAutomation::setMinimum(float minimum)
{
    // A value below the parameter's own minimum is raised to it: -80 becomes -60 when the
    // description says -60.
    double bound = 0.0;
    if (parameterBound(QStringLiteral("minimum"), bound) && double(minimum) < bound)
        minimum = static_cast<float>(bound);
    minimum_.store(minimum, std::memory_order_relaxed);
}

void ZEPAudioAutomation::setMaximum(float maximum)
{
    double bound = 0.0;
    if (parameterBound(QStringLiteral("maximum"), bound) && double(maximum) > bound)
        maximum = static_cast<float>(bound);
    maximum_.store(maximum, std::memory_order_relaxed);
}

bool ZEPAudioAutomation::parameterBound(const QString &boundKey, double &bound) const
{
    // Without a processor, a key or a number for the bound the answer is false and `bound` keeps
    // its value; the setters then store what they were given.
    if (!processor_ || parameterKey_.isEmpty())
        return false;
    auto value = ZEPPlist::number(processor_->descriptionOfParameterWithKey(parameterKey_), {boundKey});
    if (!value)
        return false;
    bound = *value;
    return true;
}
