/*
 * Gives graph nodes their common frame: bus lists, bound automations and settings from which a
 * like processor can be made. A processor is created by class name from the registry, `init`
 * builds its buses, and `setSettings` then overwrites what the dictionary holds; `copy` runs the
 * same path on the processor's own settings. The buses hold plain pointers back to the processor,
 * and render and input calls arrive through them. The base cycles do nothing and the base
 * initialise operations fail, so a node that is to run in a graph must replace them.
 */
#include "graph/ZEPAudioProcessor.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/text/ZEPFormat.h"
#include "graph/ZEPAudioAutomation.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioProcessorDock.h"

#include <algorithm>

ZEP_REGISTER_PROCESSOR(ZEPAudioProcessor)

ZEPAudioProcessor::~ZEPAudioProcessor()
{
    // Automations are shared and can outlive the processor, whose plain pointer they would
    // otherwise keep.
    for (const auto &automation : automations_)
        automation->setProcessor(nullptr);
}

std::shared_ptr<ZEPAudioInputBus> ZEPAudioProcessor::newInputBus()
{
    return std::make_shared<ZEPAudioInputBus>(this);
}

std::shared_ptr<ZEPAudioOutputBus> ZEPAudioProcessor::newOutputBus()
{
    return std::make_shared<ZEPAudioOutputBus>(this);
}

std::shared_ptr<ZEPAudioProcessor> ZEPAudioProcessor::makeWithClassName(const QString &className, ZEPErrorRef *error)
{
    auto processor = ZEPAudioProcessorRegistry::shared().create(className);
    if (!processor || !processor->init(error))
        return nullptr;
    return processor;
}

std::shared_ptr<ZEPAudioProcessor> ZEPAudioProcessor::processorWithSettings(const QVariantMap &settings,
                                                                            ZEPErrorRef *error)
{
    const QString className = ZEPPlist::string(settings, {QStringLiteral("class")}).value_or(QString());
    if (className.isEmpty() || !ZEPAudioProcessorRegistry::shared().contains(className))
        return nullptr;
    auto processor = makeWithClassName(className, error);
    if (!processor || !processor->setSettings(settings, error))
        return nullptr;
    return processor;
}

// The buses come from virtual functions, which a base constructor could not dispatch to a
// subclass, so this work has to happen after construction.
bool ZEPAudioProcessor::init(ZEPErrorRef *)
{
    inputBuses_ = {newInputBus()};
    outputBuses_ = {newOutputBus()};
    automations_.clearWithoutAnnouncing();
    parameters_.clear();
    channelConfigurations_ = QList<ChannelConfiguration>{{-1, -1}};
    return true;
}

// The twin gets just what settings() stores, identifier included; connections, the stream and the
// initialised state are not taken over.
std::shared_ptr<ZEPAudioProcessor> ZEPAudioProcessor::copy() const
{
    auto twin = makeWithClassName(className());
    if (!twin || !twin->setSettings(settings()))
        return nullptr;
    return twin;
}

// The order of the checks matters: an initialised processor refuses even its current count, and
// the current count passes without a look at the maximum. With 1 bus and a maximum of 4, a count
// of 3 appends two buses, while 5 fails and leaves the list as it was.
template <class Bus, class MakeBus>
bool ZEPAudioProcessor::setNumberOfBuses(std::vector<std::shared_ptr<Bus>> &buses, quint64 count, quint64 maximum,
                                         MakeBus makeBus, const char *actionKey, ZEPErrorRef *error)
{
    if (isInitialized())
        return ZEPAudioProcessorError::report(error, ZEPAudioProcessorError::Running, actionKey);
    if (count == buses.size())
        return true;
    if (count > maximum)
        return ZEPAudioProcessorError::report(error, ZEPAudioProcessorError::TooManyBuses, actionKey);
    if (count < buses.size()) {
        // Drops buses from the end, so lower indexes keep their buses and connections; a bus
        // nobody else shares is destroyed and detaches itself from its connection.
        buses.resize(count);
        return true;
    }
    while (buses.size() < count)
        buses.push_back(makeBus());
    return true;
}

bool ZEPAudioProcessor::setNumberOfInputBuses(quint64 count, ZEPErrorRef *error)
{
    return setNumberOfBuses(
        inputBuses_, count, maximumNumberOfInputBuses(), [this] { return newInputBus(); },
        "ZEPAudioProcessor_action_settingNumberOfInputBuses", error);
}

bool ZEPAudioProcessor::setNumberOfOutputBuses(quint64 count, ZEPErrorRef *error)
{
    return setNumberOfBuses(
        outputBuses_, count, maximumNumberOfOutputBuses(), [this] { return newOutputBus(); },
        "ZEPAudioProcessor_action_settingNumberOfOutputBuses", error);
}

// The null past the end is what lets inputBus() and inputConnection() answer null for a processor
// without input buses.
ZEPAudioInputBus *ZEPAudioProcessor::inputBusAtIndex(quint64 index) const noexcept
{
    return index < inputBuses_.size() ? inputBuses_[index].get() : nullptr;
}

ZEPAudioOutputBus *ZEPAudioProcessor::outputBusAtIndex(quint64 index) const noexcept
{
    return index < outputBuses_.size() ? outputBuses_[index].get() : nullptr;
}

ZEPAudioInputBus *ZEPAudioProcessor::inputBus() const noexcept
{
    return inputBusAtIndex(0);
}

ZEPAudioOutputBus *ZEPAudioProcessor::outputBus() const noexcept
{
    return outputBusAtIndex(0);
}

ZEPAudioConnection *ZEPAudioProcessor::inputConnection() const noexcept
{
    const ZEPAudioInputBus *bus = inputBus();
    return bus ? bus->connection() : nullptr;
}

ZEPAudioConnection *ZEPAudioProcessor::outputConnection() const noexcept
{
    const ZEPAudioOutputBus *bus = outputBus();
    return bus ? bus->connection() : nullptr;
}

void ZEPAudioProcessor::dock(ZEPAudioProcessorDock &dock)
{
    inputBuses_.clear();
    outputBuses_.clear();
    if (const auto &input = dock.inputBuses(); !input.empty()) {
        // The bus stays shared with the dock; pointing it here is what routes pushed audio to this
        // processor's input().
        input.front()->setDestination(this);
        inputBuses_.push_back(input.front());
    }
    if (const auto &output = dock.outputBuses(); !output.empty()) {
        output.front()->setSource(this);
        outputBuses_.push_back(output.front());
    }
    setStream(dock.stream());
}

std::shared_ptr<ZEPAudioAutomation> ZEPAudioProcessor::objectInAutomationsAtIndex(quint64 index) const
{
    return automations_.at(index);
}

qint64 ZEPAudioProcessor::indexOfObjectInAutomations(const ZEPAudioAutomation *automation) const
{
    return automations_.indexOf(automation);
}

void ZEPAudioProcessor::insertAutomations(const std::vector<std::shared_ptr<ZEPAudioAutomation>> &automations,
                                          const QList<quint64> &indexes)
{
    // Checked before binding, so a refused call leaves the processor of each automation as it was
    // and the loop below meets no null.
    if (!automations_.canInsert(automations, indexes))
        return;
    for (const auto &automation : automations)
        automation->setProcessor(this);
    automations_.insert(automations, indexes);
}

void ZEPAudioProcessor::removeAutomationsAtIndexes(const QList<quint64> &indexes)
{
    // Indexes out of range are dropped first; remove hands back what it took out, and those are
    // unbound because others may still hold them.
    for (const auto &automation : automations_.remove(ZEPListIndexes::indexesWithin(indexes, automations_.count())))
        automation->setProcessor(nullptr);
}

QString ZEPAudioProcessor::initializeAction(const char *actionKey) const
{
    return ZEPStringWithFormat(ZEPLocalizedString(QString::fromLatin1(actionKey)), className());
}

bool ZEPAudioProcessor::initializeForRender(ZEPErrorRef *error)
{
    return failInitialize(error, ZEPAudioProcessorError::CannotRender, "ZEPAudioProcessor_action_initializeForRender");
}

bool ZEPAudioProcessor::initializeForInput(ZEPErrorRef *error)
{
    return failInitialize(error, ZEPAudioProcessorError::CannotTakeInput,
                          "ZEPAudioProcessor_action_initializeForInput");
}

bool ZEPAudioProcessor::uninitialize(ZEPErrorRef *)
{
    return true;
}

bool ZEPAudioProcessor::reset(ZEPErrorRef *)
{
    return true;
}

void ZEPAudioProcessor::input(ZEPAudioBufferList &, ZEPAudioInputBus &, ZEPAudioStreamRenderInfo &) {}

void ZEPAudioProcessor::render(ZEPAudioBufferList &, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &) {}

QVariantMap ZEPAudioProcessor::settings() const
{
    QVariantMap settings;
    settings.insert(QStringLiteral("class"), className());
    QVariantList automations;
    for (const auto &automation : automations_)
        automations.append(automation->properties());
    settings.insert(Key::automations, automations);
    // Only a null identifier is left out; one that is empty but not null is stored.
    if (!identifier_.isNull())
        settings.insert(QStringLiteral("identifier"), identifier_);
    if (channelConfigurations_) {
        QVariantList configurations;
        // Wrapping each pair in a QVariant keeps it one element; a bare list would be appended
        // item by item, turning the pair 1, 2 into two entries.
        for (const auto &[in, out] : *channelConfigurations_)
            configurations.append(QVariant(QVariantList{in, out}));
        settings.insert(QStringLiteral("channelConfigurations"), configurations);
    }
    return settings;
}

namespace {

// A stored configuration is a pair of channel counts; anything else is
// skipped.
std::optional<ZEPAudioProcessor::ChannelConfiguration> configurationFrom(const QVariant &stored)
{
    if (!ZEPPlist::isArray(stored))
        return std::nullopt;
    const QVariantList pair = stored.toList();
    if (pair.size() != 2)
        return std::nullopt;
    // Both numbers must convert, so [1, 2] gives the pair 1 and 2 while [1, "x"] is skipped. No
    // range is checked, which lets the default's -1 through.
    bool inOk = false, outOk = false;
    const int in = pair[0].toInt(&inOk);
    const int out = pair[1].toInt(&outOk);
    if (!inOk || !outOk)
        return std::nullopt;
    return ZEPAudioProcessor::ChannelConfiguration{in, out};
}

} // namespace

// A missing key leaves that part as it was, while a stored list replaces the whole part. This base
// version does not fail: entries of the wrong shape are skipped.
bool ZEPAudioProcessor::setSettings(const QVariantMap &settings, ZEPErrorRef *)
{
    if (auto identifier = ZEPPlist::string(settings, {QStringLiteral("identifier")}))
        identifier_ = *identifier;
    if (auto stored = ZEPPlist::array(settings, {Key::automations})) {
        // Removal comes before reading, so a stored list that is empty or holds no dictionaries
        // still clears the automations.
        removeAutomationsAtIndexes(ZEPListIndexes::allIndexes(automations_.count()));
        std::vector<std::shared_ptr<ZEPAudioAutomation>> read;
        for (const QVariant &entry : *stored) {
            if (!ZEPPlist::isDictionary(entry))
                continue;
            const QVariantMap properties = entry.toMap();
            auto automation = ZEPAudioAutomation::automationWithClassName(
                ZEPPlist::string(properties, {QStringLiteral("class")}).value_or(QString()));
            automation->setProcessor(this);
            automation->setProperties(properties);
            read.push_back(automation);
        }
        if (!read.empty())
            insertAutomations(read, ZEPListIndexes::allIndexes(read.size()));
    }
    if (auto stored = ZEPPlist::array(settings, {QStringLiteral("channelConfigurations")})) {
        QList<ChannelConfiguration> configurations;
        for (const QVariant &entry : *stored)
            if (auto configuration = configurationFrom(entry))
                configurations.append(*configuration);
        channelConfigurations_ = configurations;
    }
    return true;
}

QVariantMap ZEPAudioProcessor::descriptionOfParameterWithKey(const QString &key) const
{
    // An unknown key yields an invalid variant, which toMap() turns into an empty map.
    return parameters_.value(key).toMap();
}

// The base keeps no parameter values: it answers an invalid variant whatever the key, and the
// setter below ignores what it is given.
QVariant ZEPAudioProcessor::valueForParameterKey(const QString &) const
{
    return {};
}

void ZEPAudioProcessor::setValueForParameterKey(const QVariant &, const QString &) {}
