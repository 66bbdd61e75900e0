/*
 * Builds named channel layouts from a property list resource and answers lookups by channel count
 * or by abbreviations. The manager's constructor reads the resource once, and setFromEntry() turns
 * an entry into a layout or rejects it. Lookups walk one shared list from the front, so the
 * resource's order decides between layouts that match equally well. A count without a match adds a
 * numbered layout to the end of that list, where later lookups of both kinds can find it.
 */
#include "audio/ZEPAudioChannelSet.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"

#include <QHash>
#include <QSet>

namespace {

const QString channelSetsResource = QStringLiteral(":/core/ZEPAudioChannelSets.plist");

// Far beyond any interface; a failed device query's sentinel count must not
// make the manager build billions of channels.
constexpr quint64 maximumNumberOfChannels = 4096;

// Folding case and dropping repeats lets two lists be compared as sets: "L, R, l" and "r, L" both
// give {l, r}.
QSet<QString> lowerCased(const QStringList &texts)
{
    QSet<QString> set;
    for (const QString &text : texts)
        set.insert(text.toLower());
    return set;
}

// A layout of the resource; null when an entry is not a layout.
std::shared_ptr<ZEPAudioChannelSet> setFromEntry(const QVariant &entry)
{
    if (!ZEPPlist::isDictionary(entry))
        return nullptr;
    const QVariantMap dictionary = entry.toMap();
    const auto name = ZEPPlist::string(dictionary, {QStringLiteral("name")});
    const auto identifier = ZEPPlist::string(dictionary, {QStringLiteral("identifier")});
    const auto descriptions = ZEPPlist::array(dictionary, {QStringLiteral("descriptions")});
    if (!name || !identifier || !descriptions)
        return nullptr;
    auto set = ZEPAudioChannelSet::setWithName(ZEPLocalizedString(*name), *identifier);
    for (const QVariant &channel : *descriptions) {
        if (!ZEPPlist::isDictionary(channel))
            return nullptr;
        const auto channelName = ZEPPlist::string(channel.toMap(), {QStringLiteral("name")});
        const auto abbreviation = ZEPPlist::string(channel.toMap(), {QStringLiteral("abbreviation")});
        // One bad channel rejects the whole layout: skipping it would shift the later channels
        // down and give the layout a wrong count.
        if (!channelName || !abbreviation)
            return nullptr;
        set->insertObject({ZEPLocalizedString(*channelName), ZEPLocalizedString(*abbreviation)},
                          set->countOfDescriptions());
    }
    return set;
}

} // namespace

// Equal descriptions have equal names and so equal hashes; two that differ only in abbreviation
// share a hash and are told apart by isEqual().
size_t ZEPAudioChannelDescription::hash() const noexcept
{
    return qHash(name_);
}

size_t ZEPAudioChannelSet::hash() const noexcept
{
    return qHash(identifier_);
}

ZEPAudioChannelDescription ZEPAudioChannelSet::objectInDescriptionsAtIndex(quint64 index) const
{
    return index < countOfDescriptions() ? descriptions_.at(qsizetype(index)) : ZEPAudioChannelDescription();
}

void ZEPAudioChannelSet::insertObject(const ZEPAudioChannelDescription &description, quint64 index)
{
    if (index <= countOfDescriptions())
        descriptions_.insert(qsizetype(index), description);
}

ZEPAudioChannelManager &ZEPAudioChannelManager::manager()
{
    // A function-local static: its first creation is safe from any thread.
    static ZEPAudioChannelManager *const instance = new ZEPAudioChannelManager();
    return *instance;
}

ZEPAudioChannelManager::ZEPAudioChannelManager()
{
    loadResource();
}

void ZEPAudioChannelManager::loadResource()
{
    const QVariant root = ZEPPropertyList::readFile(channelSetsResource);
    // Without a readable array the list stays empty, and setForNumberOfChannels() then makes
    // numbered layouts for the counts it is asked for.
    if (!ZEPPlist::isArray(root))
        return;
    for (const QVariant &entry : root.toList())
        if (auto set = setFromEntry(entry))
            sets_.append(set);
}

std::shared_ptr<ZEPAudioChannelSet> ZEPAudioChannelManager::undefinedSet(quint64 count)
{
    auto set = ZEPAudioChannelSet::setWithName(
        ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("ZEPAudioChannelSet_undefined")), count),
        ZEPStringWithFormat(QStringLiteral("%ld_channel"), count));
    const QString channelName = ZEPLocalizedString(QStringLiteral("ZEPAudioChannelDescription_name_undefined"));
    // Labels count from 1 and indexes from 0: for a count of 2, channel 1 goes to index 0 and
    // channel 2 to index 1.
    for (quint64 i = 1; i <= count; ++i)
        set->insertObject({ZEPStringWithFormat(channelName, i), ZEPStringWithFormat(QStringLiteral("%ld"), i)}, i - 1);
    return set;
}

std::shared_ptr<ZEPAudioChannelSet> ZEPAudioChannelManager::setForNumberOfChannels(quint64 count)
{
    if (count > maximumNumberOfChannels)
        return nullptr;
    for (const auto &set : std::as_const(sets_))
        if (set->countOfDescriptions() == count)
            return set;
    auto set = undefinedSet(count);
    // Callers share the stored object, so a change made through the returned pointer shows in
    // later lookups that find it.
    sets_.append(set);
    return set;
}

std::shared_ptr<ZEPAudioChannelSet>
ZEPAudioChannelManager::setForChannelAbbreviations(const QStringList &abbreviations) const
{
    const QSet<QString> wanted = lowerCased(abbreviations);
    for (const auto &set : sets_) {
        QStringList own;
        for (const auto &description : set->enumeratorOfDescriptions())
            own.append(description.abbreviation());
        if (lowerCased(own) == wanted)
            return set;
    }
    return nullptr;
}
