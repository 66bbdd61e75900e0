/*
 * Keeps a bundle's names and its channel set, and converts them to and from a property map.
 * Channel edits all pass through editChannels, which changes a private copy, publishes it as a
 * whole and then announces the old and new lists. Restoring a map publishes the set directly
 * instead, so it must sort and remove duplicates itself.
 */
#include "meters/settings/Bundle.h"

#include "foundation/archives/ZEPPropertyList.h"

#include <QUuid>

#include <algorithm>

namespace {

QVariant channelList(const QList<quint64> &channels)
{
    QVariantList list;
    for (quint64 channel : channels)
        list.append(QVariant::fromValue(channel));
    return list;
}

} // namespace

Bundle::Bundle() : identifier_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
    announceOnMainThreadOnly();
}

void Bundle::setIdentifier(const QString &identifier)
{
    setAndAnnounce(identifier_, identifier, Key::identifier);
}

void Bundle::setName(const QString &name)
{
    setAndAnnounce(name_, name, Key::name);
}

void Bundle::setDeviceUID(const QString &deviceUID)
{
    setAndAnnounce(deviceUID_, deviceUID, Key::deviceUID);
}

QList<quint64> Bundle::channelIndexes() const
{
    // The reading is held in a local so that both iterators come from one set and that set
    // outlives the copy.
    auto reading = channels_.read();
    return QList<quint64>(reading.value().begin(), reading.value().end());
}

quint64 Bundle::countOfChannelIndexes() const
{
    return channels_.read().value().size();
}

void Bundle::editChannels(const std::function<void(ChannelIndexes &)> &edit)
{
    // The old list is taken before publishing, and the announcement comes last so that an observer
    // reading the bundle already finds the new set.
    const QList<quint64> old = channelIndexes();
    ChannelIndexes channels = channels_.copy();
    edit(channels);
    channels_.publish(std::move(channels));
    didChangeValue(Key::channelIndexes, channelList(old), channelList(channelIndexes()));
}

void Bundle::addChannelIndex(quint64 channel)
{
    editChannels([channel](ChannelIndexes &channels) {
        // Inserting at the lower bound keeps the set ascending and unique: adding 3 to {1, 4}
        // gives {1, 3, 4}, while adding 4 changes nothing.
        auto at = std::lower_bound(channels.begin(), channels.end(), channel);
        if (at == channels.end() || *at != channel)
            channels.insert(at, channel);
    });
}

void Bundle::removeChannelIndex(quint64 channel)
{
    editChannels([channel](ChannelIndexes &channels) {
        channels.erase(std::remove(channels.begin(), channels.end(), channel), channels.end());
    });
}

void Bundle::removeAllIndexes()
{
    editChannels([](ChannelIndexes &channels) { channels.clear(); });
}

QVariantMap Bundle::properties() const
{
    QVariantMap properties;
    properties.insert(Key::identifier, identifier_);
    // Null is tested rather than empty, so a name set to an empty, non-null string is still
    // stored.
    if (!name_.isNull())
        properties.insert(Key::name, name_);
    if (!deviceUID_.isNull())
        properties.insert(Key::deviceUID, deviceUID_);
    properties.insert(Key::channelIndexes, channelList(channelIndexes()));
    return properties;
}

void Bundle::setProperties(const QVariantMap &properties)
{
    if (auto identifier = ZEPPlist::string(properties, {Key::identifier}))
        setIdentifier(*identifier);
    if (auto name = ZEPPlist::string(properties, {Key::name}))
        setName(*name);
    if (auto deviceUID = ZEPPlist::string(properties, {Key::deviceUID}))
        setDeviceUID(*deviceUID);
    if (auto stored = ZEPPlist::array(properties, {Key::channelIndexes})) {
        ChannelIndexes channels;
        for (const QVariant &entry : *stored)
            if (ZEPPlist::isInteger(entry) && entry.toLongLong() >= 0)
                channels.push_back(entry.toULongLong());
        // unique drops only neighbouring duplicates, so sorting must come first: {3, -1, 1, 3}
        // ends as {1, 3}. A stored array with no usable entry empties the set.
        std::sort(channels.begin(), channels.end());
        channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
        channels_.publish(std::move(channels));
    }
}
