/*
 * Keeps the application's ballistics, gradients and bundles and writes them to the user defaults
 * when a stored entry changes. load fills the lists from the factory files and the defaults and
 * adds bundles for input devices that have none. Later edits go through insertEntry and
 * removeEntry, while observers catch changes inside an entry; both end in an update method that
 * rewrites the whole list through store. The lists also answer which bundle a trace should use,
 * from a descriptor or from an older document's channel data.
 */
#include "meters/settings/ApplicationLists.h"

#include "devices/ZEPAudioDevice.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/archives/ZEPTypedStream.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundleDescriptor.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientStop.h"

#include <algorithm>
#include <set>

namespace {

constexpr quint64 legacyLeftChannel = 1161573185; // 0x453C3341
constexpr quint64 legacyRightChannel = 1094464325; // 0x413C3345

// "left" or "right" for an older document's channel id; empty for others.
QString descriptionForLegacyChannel(quint64 channelID)
{
    if (channelID == legacyRightChannel)
        return QStringLiteral("right");
    if (channelID == legacyLeftChannel)
        return QStringLiteral("left");
    return {};
}

// The properties whose change stores the custom ballistics again. A key left out here could change
// without being written.
const QStringList &ballisticKeys()
{
    using Key = Ballistic::Key;
    static const QStringList keys{Key::identifier, Key::riseAmount, Key::riseTime,
                                  Key::holdTime,   Key::fallAmount, Key::fallTime};
    return keys;
}

// A built-in bundle as plain literals, which lets the table be a compile-time constant. It names
// no channels; dictionaryOf turns a row into the form that Bundle::setProperties reads.
struct DefaultBundle
{
    const char *identifier;
    const char *name;
    const char *deviceUID;
};

// The identifiers are what load and addSurroundNetworkBundles search for, and they end up in
// stored lists, so a renamed one would no longer match the lists already saved.
constexpr DefaultBundle sourceBundles[] = {
    {"network_left", "Network L", "network"},
    {"network_right", "Network R", "network"},
    {"network_center", "Network C", "network"},
    {"network_leftSurround", "Network Ls", "network"},
    {"network_rightSurround", "Network Rs", "network"},
    {"network_sub", "Network Sub", "network"},
    {"network_stereo", "Network Stereo", "network"},
    {"network_surround", "Network Surround", "network"},
    {"player_left", "Player L", "player"},
    {"player_right", "Player R", "player"},
    {"player_center", "Player C", "player"},
    {"player_leftSurround", "Player Ls", "player"},
    {"player_rightSurround", "Player Rs", "player"},
    {"player_sub", "Player Sub", "player"},
    {"player_stereo", "Player Stereo", "player"},
    {"player_surround", "Player Surround", "player"},
};

QVariantMap dictionaryOf(const DefaultBundle &entry)
{
    return {{Bundle::Key::identifier, QString::fromLatin1(entry.identifier)},
            {Bundle::Key::name, QString::fromLatin1(entry.name)},
            {Bundle::Key::deviceUID, QString::fromLatin1(entry.deviceUID)}};
}

// The dictionaries of a factory property list (an array); none when the
// file is missing or holds something else.
QVariantList factoryEntries(const QString &path)
{
    const QVariant list = ZEPPropertyList::readFile(path);
    return ZEPPlist::isArray(list) ? list.toList() : QVariantList();
}

// Ballistics and gradients store and follow their custom entries only,
// bundles every entry.
template <class T>
bool storedInLists(const T &entry)
{
    // Decided at compile time by whether the type has isCustom at all. Giving that method to a
    // type without it would change which of its entries are stored and observed.
    if constexpr (requires { entry.isCustom(); })
        return entry.isCustom();
    else
        return true;
}

// The first entry whose identifier, else whose legacy identifier, matches.
template <class T>
std::shared_ptr<T> entryForIdentifier(const std::vector<std::shared_ptr<T>> &list, const QString &identifier)
{
    // Both identifiers are tested entry by entry, so an earlier entry that matches by its legacy
    // identifier wins over a later one that matches by its current one.
    for (const auto &entry : list)
        if (entry->identifier() == identifier || entry->legacyIdentifier() == identifier)
            return entry;
    return nullptr;
}

// Returns a free identifier unchanged, else tries numbered endings from 2 up: with "Slow" and
// "Slow 2" taken, "Slow" becomes "Slow 3". The entry given as except is passed over, since an
// entry already in the list would otherwise find its own identifier taken; null is for one not yet
// inserted. Legacy identifiers do not count as taken.
template <class T>
QString uniqueIdentifier(const std::vector<std::shared_ptr<T>> &list, const QString &identifier, const T *except)
{
    const auto taken = [&](const QString &candidate) {
        return std::any_of(list.begin(), list.end(), [&](const auto &entry) {
            return entry.get() != except && entry->identifier() == candidate;
        });
    };
    if (!taken(identifier))
        return identifier;
    for (int suffix = 2;; ++suffix) {
        QString candidate = identifier + QLatin1Char(' ') + QString::number(suffix);
        if (!taken(candidate))
            return candidate;
    }
}

// Factory entries are left out because load reads them from their own file each time; stored here,
// they would come back a second time as custom ones.
template <class T>
QVariantList customProperties(const std::vector<std::shared_ptr<T>> &list)
{
    QVariantList stored;
    for (const auto &entry : list)
        if (entry->isCustom())
            stored.append(entry->properties());
    return stored;
}

// Null when the value holds no stop, which is why the callers test the result.
std::shared_ptr<GradientStop> stopOf(const QVariant &value)
{
    return value.value<std::shared_ptr<GradientStop>>();
}

} // namespace

ApplicationLists::ApplicationLists(ZEPUserDefaults &defaults) : defaults_(defaults)
{
    announceOnMainThreadOnly();
}

ApplicationLists::~ApplicationLists()
{
    // Another provider may be installed by now, so only this object's own registration is
    // withdrawn; left in place, it would point at a destroyed object.
    if (MeterSettingsProvider::shared() == this)
        MeterSettingsProvider::setShared(nullptr);
}

void ApplicationLists::install() const noexcept
{
    MeterSettingsProvider::setShared(this);
}

QVariantList ApplicationLists::defaultBundles()
{
    QVariantList list;
    for (const DefaultBundle &entry : sourceBundles)
        list.append(dictionaryOf(entry));
    return list;
}

// Loading

void ApplicationLists::load(const QString &factoryBallisticsPath, const QString &factoryGradientsPath)
{
    // The bundles must be in the list before the two checks at the end, because both search it to
    // decide what to add.
    loadBallistics(factoryBallisticsPath);
    loadGradients(factoryGradientsPath);
    loadBundles();
    // The centre bundle stands for the whole surround set: a list without it gets all five.
    if (!bundleForIdentifier(QStringLiteral("network_center")))
        addSurroundNetworkBundles();
    validateBundlesForAudioDevices();
}

QVariantList ApplicationLists::storedList(const QString &key, const QString &olderKey) const
{
    // Once the current key has a value the older one is no longer read.
    const QVariant current = defaults_.objectForKey(key);
    // An empty list under the current key is a value too, so once the last custom entry is removed
    // the older entries do not come back.
    const QVariant value = current.isValid() ? current : defaults_.objectForKey(olderKey);
    return ZEPPlist::isArray(value) ? value.toList() : QVariantList();
}

void ApplicationLists::loadBallistics(const QString &factoryPath)
{
    for (const QVariant &entry : factoryEntries(factoryPath)) {
        if (!ZEPPlist::isDictionary(entry))
            continue;
        auto ballistic = Ballistic::ballistic();
        ballistic->setProperties(entry.toMap());
        insertObject(ballistic, countOfBallistics());
    }
    for (const QVariant &entry : storedList(Key::ballistics, DefaultsKey::legacyBallistics)) {
        if (!ZEPPlist::isDictionary(entry))
            continue;
        auto ballistic = Ballistic::ballistic();
        ballistic->setProperties(entry.toMap());
        // Set after the properties, so an entry from the defaults is custom whatever its
        // dictionary says, and before appendLoaded, which observes only custom entries.
        ballistic->setCustom(true);
        appendLoaded(ballistics_, ballistic, ballisticSteps);
    }
}

void ApplicationLists::loadGradients(const QString &factoryPath)
{
    for (const QVariant &entry : factoryEntries(factoryPath)) {
        if (!ZEPPlist::isDictionary(entry))
            continue;
        auto gradient = Gradient::gradient();
        gradient->setProperties(entry.toMap());
        insertObject(gradient, countOfGradients());
    }
    for (const QVariant &entry : storedList(Key::gradients, DefaultsKey::legacyGradients)) {
        if (!ZEPPlist::isDictionary(entry))
            continue;
        auto gradient = Gradient::gradient();
        gradient->setProperties(entry.toMap());
        // As with ballistics, the flag has to be set before appendLoaded looks at it.
        gradient->setCustom(true);
        appendLoaded(gradients_, gradient, gradientSteps);
    }
}

void ApplicationLists::loadBundles()
{
    // Bundles have no factory file and no older key here; when the defaults give no array, the
    // list starts empty.
    for (const QVariant &entry : defaults_.arrayForKey(Key::bundles).value_or(QVariantList())) {
        if (!ZEPPlist::isDictionary(entry))
            continue;
        auto bundle = Bundle::bundle();
        bundle->setProperties(entry.toMap());
        appendLoaded(bundles_, bundle, bundleSteps);
    }
}

void ApplicationLists::addSurroundNetworkBundles()
{
    // Lists stored before the surround bundles existed gain them once.
    static const char *const surround[] = {"network_center", "network_leftSurround", "network_rightSurround",
                                           "network_sub", "network_surround"};
    for (const char *identifier : surround) {
        // Rows are matched by identifier and not by position, so the table can be reordered or
        // extended without touching this loop.
        for (const DefaultBundle &entry : sourceBundles) {
            if (qstrcmp(entry.identifier, identifier) != 0)
                continue;
            auto bundle = Bundle::bundle();
            bundle->setProperties(dictionaryOf(entry));
            appendLoaded(bundles_, bundle, bundleSteps);
        }
    }
    updateBundles();
}

// Devices

void ApplicationLists::validateBundlesForAudioDevices()
{
    // One bundle with the device's UID is enough for the device to count as known, so a set the
    // user has edited or thinned out stays as it is. A device whose bundles have all been removed
    // gets the default set again the next time this runs.
    for (const ZEPAudioDeviceRef &device : ZEPAudioDevice::inputDevices()) {
        const QString uid = device->UID();
        // Bundles are tied to a device by its UID, and an empty one could not tell this device
        // from another.
        if (uid.isEmpty())
            continue;
        const bool known = std::any_of(bundles_.begin(), bundles_.end(),
                                       [&](const auto &bundle) { return bundle->deviceUID() == uid; });
        if (!known)
            addDefaultBundles(uid, device->numberOfInputChannels());
    }
    // Comes after the loop, when an input that is present already has bundles made from its real
    // channel count. Earlier, it would be taken for absent and given the assumed count.
    addBundlesForAbsentStoredInput();
    updateBundles();
}

void ApplicationLists::addBundlesForAbsentStoredInput()
{
    // A stored input that is not there (a server not running, a card
    // unplugged) gets a stereo device's bundles now: the traces that find
    // their bundle by its shape then take the input's channels, which show
    // the device standing in for it, and keep them when it comes. Its own
    // count is unknown until it comes.
    const QString uid = defaults_.stringForKey(DefaultsKey::inputDeviceUID).value_or(QString());
    // No stored input counts as known, so nothing is added for it.
    const bool known = uid.isEmpty() || std::any_of(bundles_.begin(), bundles_.end(), [&](const auto &bundle) {
                           return bundle->deviceUID() == uid;
                       });
    if (!known)
        addDefaultBundles(uid, assumedAbsentInputChannels);
}

// Makes a device's starting set from its channel count. Fewer than 2 channels give one bundle with
// index 0; 2 to 5 give three, with indexes 0, 1 and the pair 0 and 1; 6 or more also give one with
// indexes 0 to 5. Nothing is stored here: the caller does that once, after all devices.
void ApplicationLists::addDefaultBundles(const QString &deviceUID, qint64 inputChannels)
{
    if (inputChannels == ZEPAudioDeviceNotFound)
        return; // the device went away while it was being listed
    const auto add = [&](const char *nameKey, quint64 first, quint64 count) {
        auto bundle = Bundle::bundle();
        bundle->setName(ZEPLocalizedString(QString::fromLatin1(nameKey)));
        bundle->setDeviceUID(deviceUID);
        for (quint64 channel = first; channel < first + count; ++channel)
            bundle->addChannelIndex(channel);
        // Appended last, with name and channels already set. Were it observed from the start, each
        // of those changes would store the list.
        appendLoaded(bundles_, bundle, bundleSteps);
    };
    add("Bundle_defaultChannel1Name", 0, 1);
    if (inputChannels > 1) {
        add("Bundle_defaultChannel2Name", 1, 1);
        add("Bundle_defaultChannel1+2Name", 0, 2);
    }
    if (inputChannels > 5)
        add("Bundle_defaultChannel1-6Name", 0, 6);
}

// Insertion and removal, one way for every list

const ApplicationLists::ListSteps<Ballistic> ApplicationLists::ballisticSteps{
    &ApplicationLists::updateCustomBallistics, &ApplicationLists::beginObservingBallistic,
    &ApplicationLists::endObservingBallistic};
const ApplicationLists::ListSteps<Gradient> ApplicationLists::gradientSteps{&ApplicationLists::updateCustomGradients,
                                                                            &ApplicationLists::beginObservingGradient,
                                                                            &ApplicationLists::endObservingGradient};
const ApplicationLists::ListSteps<Bundle> ApplicationLists::bundleSteps{
    &ApplicationLists::updateBundles, &ApplicationLists::beginObservingBundle, &ApplicationLists::endObservingBundle};

// Puts an entry into a list and stores the list if the entry is of the stored kind. Observing
// starts before the insertion, so a change made by something that reacts to the insertion is
// already caught; storing comes after it, so the new entry is included. A null entry is ignored
// and an index past the end appends: 9 in a list of 3 becomes 3.
template <class T>
void ApplicationLists::insertEntry(ZEPObservableList<T> &list, const std::shared_ptr<T> &entry, quint64 index,
                                   const ListSteps<T> &steps)
{
    if (!entry)
        return;
    // Made unique before observing starts; otherwise the renaming would call the observer and
    // store a list that does not hold the entry yet.
    if constexpr (requires { entry->isCustom(); })
        if (entry->isCustom())
            entry->setIdentifier(uniqueIdentifier<T>(list.elements(), entry->identifier(), nullptr));
    const bool stored = storedInLists(*entry);
    if (stored)
        (this->*steps.beginObserving)(*entry);
    list.insert({entry}, {std::min(index, list.count())});
    if (stored)
        (this->*steps.update)();
}

template <class T>
void ApplicationLists::removeEntry(ZEPObservableList<T> &list, quint64 index, const ListSteps<T> &steps)
{
    // This pointer keeps the entry alive while the list lets go of it and the steps below still
    // use it.
    const std::shared_ptr<T> removed = list.at(index);
    if (!removed)
        return;
    const bool stored = storedInLists(*removed);
    // Observing ends before the list releases the entry, because the ballistic and gradient
    // callbacks hold a plain reference to it and must not outlive it.
    if (stored)
        (this->*steps.endObserving)(*removed);
    list.remove({index});
    if (stored)
        (this->*steps.update)();
}

// Adds an entry at the end and observes it, but stores nothing: entries just read from the
// defaults are there already, and the methods that add new bundles call updateBundles once when
// they are done. Unlike insertEntry it takes the identifier as it is and needs a non-null entry.
template <class T>
void ApplicationLists::appendLoaded(ZEPObservableList<T> &list, const std::shared_ptr<T> &entry,
                                    const ListSteps<T> &steps)
{
    if (storedInLists(*entry))
        (this->*steps.beginObserving)(*entry);
    list.insert({entry}, {list.count()});
}

// Ballistics

std::shared_ptr<Ballistic> ApplicationLists::objectInBallisticsAtIndex(quint64 index) const
{
    return ballistics_.at(index);
}

void ApplicationLists::insertObject(const std::shared_ptr<Ballistic> &ballistic, quint64 index)
{
    insertEntry(ballistics_, ballistic, index, ballisticSteps);
}

void ApplicationLists::removeObjectFromBallisticsAtIndex(quint64 index)
{
    removeEntry(ballistics_, index, ballisticSteps);
}

std::shared_ptr<Ballistic> ApplicationLists::ballisticForIdentifier(const QString &identifier) const
{
    return entryForIdentifier(ballistics_.elements(), identifier);
}

QString ApplicationLists::uniqueBallisticIdentifier(const QString &identifier, const Ballistic *except) const
{
    return uniqueIdentifier(ballistics_.elements(), identifier, except);
}

// Writes all custom ballistics anew under the current key. From then on storedList finds a value
// there and passes over the older key.
void ApplicationLists::updateCustomBallistics()
{
    store(customProperties(ballistics_.elements()), Key::ballistics);
}

void ApplicationLists::beginObservingBallistic(Ballistic &ballistic)
{
    for (const QString &key : ballisticKeys())
        observations_.observe(ballistic, key, [this, &ballistic](const ZEPObservedChange &change) {
            if (change.key == Ballistic::Key::identifier) {
                // Renaming this ballistic to "Slow" while another one has that name makes it "Slow
                // 2". The observer then runs a second time, finds the identifier free and goes on
                // to store, so the nesting ends after one step.
                const QString unique = uniqueBallisticIdentifier(ballistic.identifier(), &ballistic);
                if (unique != ballistic.identifier()) {
                    ballistic.setIdentifier(unique); // announces again, and stores then
                    return;
                }
            }
            updateCustomBallistics();
        });
}

void ApplicationLists::endObservingBallistic(Ballistic &ballistic)
{
    observations_.forget(ballistic);
}

// Gradients

std::shared_ptr<Gradient> ApplicationLists::objectInGradientsAtIndex(quint64 index) const
{
    return gradients_.at(index);
}

void ApplicationLists::insertObject(const std::shared_ptr<Gradient> &gradient, quint64 index)
{
    insertEntry(gradients_, gradient, index, gradientSteps);
}

void ApplicationLists::removeObjectFromGradientsAtIndex(quint64 index)
{
    removeEntry(gradients_, index, gradientSteps);
}

std::shared_ptr<Gradient> ApplicationLists::gradientForIdentifier(const QString &identifier) const
{
    return entryForIdentifier(gradients_.elements(), identifier);
}

QString ApplicationLists::uniqueGradientIdentifier(const QString &identifier, const Gradient *except) const
{
    return uniqueIdentifier(gradients_.elements(), identifier, except);
}

void ApplicationLists::updateCustomGradients()
{
    store(customProperties(gradients_.elements()), Key::gradients);
}

// Watches a gradient on two levels, its own identifier and list of stops and the properties of
// each stop, since a change on either level has to store the custom gradients.
void ApplicationLists::beginObservingGradient(Gradient &gradient)
{
    observations_.observe(gradient, Gradient::Key::identifier, [this, &gradient](const ZEPObservedChange &) {
        const QString unique = uniqueGradientIdentifier(gradient.identifier(), &gradient);
        if (unique != gradient.identifier()) {
            // This announces the identifier again; the nested call finds it free and stores, so
            // nothing is stored here.
            gradient.setIdentifier(unique);
            return;
        }
        updateCustomGradients();
    });
    for (const auto &stop : gradient.stops())
        beginObservingGradientStop(*stop);
    observations_.observe(gradient, Gradient::Key::stops, [this](const ZEPObservedChange &change) {
        // The change carries the stops themselves, removed ones as old values and added ones as
        // new, so only those are released or taken up and the others keep their observer.
        if (change.kind == ZEPObservedChange::Kind::Removal)
            for (const QVariant &value : change.oldValues)
                if (auto stop = stopOf(value))
                    endObservingGradientStop(*stop);
        if (change.kind == ZEPObservedChange::Kind::Insertion)
            for (const QVariant &value : change.newValues)
                if (auto stop = stopOf(value))
                    beginObservingGradientStop(*stop);
        updateCustomGradients();
    });
}

void ApplicationLists::endObservingGradient(Gradient &gradient)
{
    // The stops are released one by one because each has an observer of its own. Those taken out
    // of the gradient earlier were released by the observer of its stops.
    observations_.forget(gradient);
    for (const auto &stop : gradient.stops())
        endObservingGradientStop(*stop);
}

void ApplicationLists::beginObservingGradientStop(GradientStop &stop)
{
    observations_.observe(stop, GradientStop::keys(), [this](const ZEPObservedChange &) { updateCustomGradients(); });
}

void ApplicationLists::endObservingGradientStop(GradientStop &stop)
{
    observations_.forget(stop);
}

// Bundles

std::shared_ptr<Bundle> ApplicationLists::objectInBundlesAtIndex(quint64 index) const
{
    return bundles_.at(index);
}

qint64 ApplicationLists::indexOfObjectInBundles(const Bundle *bundle) const noexcept
{
    return bundles_.indexOf(bundle);
}

void ApplicationLists::insertObject(const std::shared_ptr<Bundle> &bundle, quint64 index)
{
    insertEntry(bundles_, bundle, index, bundleSteps);
}

void ApplicationLists::removeObjectFromBundlesAtIndex(quint64 index)
{
    removeEntry(bundles_, index, bundleSteps);
}

// Matches the current identifier alone, unlike the searches for ballistics and gradients, which
// accept a legacy identifier as well.
std::shared_ptr<Bundle> ApplicationLists::bundleForIdentifier(const QString &identifier) const
{
    for (const auto &bundle : bundles_)
        if (bundle->identifier() == identifier)
            return bundle;
    return nullptr;
}

QVariantMap ApplicationLists::bundleDescriptorForBundle(const Bundle *bundle)
{
    return BundleDescriptor::descriptorForBundle(bundle);
}

// Collects the bundles of the enabled sources, those of the default input first, so a search from
// the front meets them first. With the input device and the player enabled and "player" as the
// default, the player's bundles come before the device's and the network's are left out. Within a
// source the order of the bundle list is kept. A default that is disabled or unknown leaves the
// enabled sources in table order.
ApplicationLists::Bundles ApplicationLists::candidateBundles() const
{
    const QString inputDeviceUID = defaults_.stringForKey(DefaultsKey::inputDeviceUID).value_or(QString());
    const QString defaultInput = defaults_.stringForKey(DefaultsKey::defaultInput).value_or(QString());
    // A source's name is compared with the default input setting, its device UID with the bundles.
    // The two are the same word for the network and the player; the input device's UID comes from
    // the defaults.
    struct Source
    {
        QString name;
        QString deviceUID;
        bool enabled;
    };
    const Source sources[] = {
        {QStringLiteral("inputDevice"), inputDeviceUID, defaults_.boolForKey(DefaultsKey::inputDeviceEnabled)},
        {QStringLiteral("network"), QStringLiteral("network"), defaults_.boolForKey(DefaultsKey::networkEnabled)},
        {QStringLiteral("player"), QStringLiteral("player"), defaults_.boolForKey(DefaultsKey::playerEnabled)},
    };
    Bundles candidates;
    const auto addSource = [&](const Source &source) {
        for (const auto &bundle : bundles_)
            if (bundle->deviceUID() == source.deviceUID)
                candidates.push_back(bundle);
    };
    // The two loops divide the enabled sources by one comparison, so each source is added once.
    for (const Source &source : sources)
        if (source.enabled && source.name == defaultInput)
            addSource(source);
    for (const Source &source : sources)
        if (source.enabled && source.name != defaultInput)
            addSource(source);
    return candidates;
}

std::shared_ptr<Bundle> ApplicationLists::bundleForBundleDescriptor(const QVariantMap &descriptor) const
{
    return BundleDescriptor::bundleForDescriptor(descriptor, bundles_.elements(), candidateBundles());
}

// Judges an older channel set by its size: two indexes mean the stereo bundle, whichever they are;
// a single one is looked up as a legacy channel id; an empty or larger set gives null.
std::shared_ptr<Bundle> ApplicationLists::bundleForInputChannelSet(const QByteArray &archive) const
{
    const auto ranges = ZEPTypedStream::indexSetRanges(archive);
    if (!ranges) {
        qWarning("An older channel set is no readable archived index set; the trace gets no bundle");
        return nullptr;
    }
    // Only the sets of one or two indexes mean something, so no more than
    // three are ever gathered, whatever the runs claim.
    std::set<quint64> indexes;
    // Gathered in a set because runs may overlap: a run of 2 from 4 and a run of 1 from 5 hold two
    // indexes, 4 and 5, not three.
    for (const ZEPTypedStream::Range &range : *ranges)
        for (quint64 i = 0; i < range.length && indexes.size() < 3; ++i)
            indexes.insert(range.location + i);
    if (indexes.size() == 2)
        return bundleForDescription(QStringLiteral("stereo"));
    if (indexes.size() == 1)
        return bundleForDescription(descriptionForLegacyChannel(*indexes.begin()));
    return nullptr;
}

std::shared_ptr<Bundle> ApplicationLists::bundleForInputChannels(const QVariantList &) const
{
    return nullptr;
}

std::shared_ptr<Bundle> ApplicationLists::bundleForLegacyChannelIndex(quint64 channelID) const
{
    return bundleForDescription(descriptionForLegacyChannel(channelID));
}

// The empty text that descriptionForLegacyChannel returns for an unknown id ends here as null.
// Other words become a descriptor with that single key and take the same way as a trace's own
// descriptor.
std::shared_ptr<Bundle> ApplicationLists::bundleForDescription(const QString &description) const
{
    if (description.isEmpty())
        return nullptr;
    return bundleForBundleDescriptor({{QStringLiteral("description"), description}});
}

// Stores every bundle, including those made for devices, so the next load finds them and does not
// make them again.
void ApplicationLists::updateBundles()
{
    QVariantList stored;
    for (const auto &bundle : bundles_)
        stored.append(bundle->properties());
    store(stored, Key::bundles);
}

void ApplicationLists::beginObservingBundle(Bundle &bundle)
{
    const auto changed = [this](const ZEPObservedChange &) { updateBundles(); };
    // Only the name and the channels are watched; a change of another property is written with the
    // next update of the list.
    observations_.observe(bundle, {Bundle::Key::name, Bundle::Key::channelIndexes}, changed);
}

void ApplicationLists::endObservingBundle(Bundle &bundle)
{
    observations_.forget(bundle);
}

void ApplicationLists::store(const QVariant &value, const QString &key)
{
    // The lists hold property-list values only; a refusal is logged.
    ZEPErrorRef error;
    // Tested for an error as well, since a refusal that brings none leaves nothing to log.
    if (!defaults_.setObject(value, key, &error) && error)
        error->log();
}
