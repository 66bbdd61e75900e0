#include "meters/settings/Bundle.h"

#include "foundation/ZEPPropertyList.h"

#include <QUuid>

#include <algorithm>

namespace {

const QString channelIndexesKey = QStringLiteral("channelIndexes");

QVariant channelList(const QList<quint64> &channels)
{
    QVariantList list;
    for (quint64 channel : channels)
        list.append(QVariant::fromValue(channel));
    return list;
}

} // namespace

Bundle::Bundle() : identifier_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()) {}

void Bundle::setIdentifier(const QString &identifier)
{
    const QString old = identifier_;
    identifier_ = identifier;
    didChangeValue(QStringLiteral("identifier"), old, identifier);
}

void Bundle::setName(const QString &name)
{
    const QString old = name_;
    name_ = name;
    didChangeValue(QStringLiteral("name"), old, name);
}

void Bundle::setDeviceUID(const QString &deviceUID)
{
    const QString old = deviceUID_;
    deviceUID_ = deviceUID;
    didChangeValue(QStringLiteral("deviceUID"), old, deviceUID);
}

QList<quint64> Bundle::channelIndexes() const
{
    auto reading = channels_.read();
    return QList<quint64>(reading.value().begin(), reading.value().end());
}

quint64 Bundle::countOfChannelIndexes() const
{
    return channels_.read().value().size();
}

void Bundle::editChannels(const std::function<void(ChannelIndexes &)> &edit)
{
    const QList<quint64> old = channelIndexes();
    ChannelIndexes channels = channels_.copy();
    edit(channels);
    channels_.publish(std::move(channels));
    didChangeValue(channelIndexesKey, channelList(old), channelList(channelIndexes()));
}

void Bundle::addChannelIndex(quint64 channel)
{
    editChannels([channel](ChannelIndexes &channels) {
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
    properties.insert(QStringLiteral("identifier"), identifier_);
    if (!name_.isNull())
        properties.insert(QStringLiteral("name"), name_);
    if (!deviceUID_.isNull())
        properties.insert(QStringLiteral("deviceUID"), deviceUID_);
    properties.insert(channelIndexesKey, channelList(channelIndexes()));
    return properties;
}

void Bundle::setProperties(const QVariantMap &properties)
{
    if (auto identifier = ZEPPlist::string(properties, {QStringLiteral("identifier")}))
        setIdentifier(*identifier);
    if (auto name = ZEPPlist::string(properties, {QStringLiteral("name")}))
        setName(*name);
    if (auto deviceUID = ZEPPlist::string(properties, {QStringLiteral("deviceUID")}))
        setDeviceUID(*deviceUID);
    if (auto stored = ZEPPlist::array(properties, {channelIndexesKey})) {
        ChannelIndexes channels;
        for (const QVariant &entry : *stored)
            if (ZEPPlist::isInteger(entry) && entry.toLongLong() >= 0)
                channels.push_back(entry.toULongLong());
        std::sort(channels.begin(), channels.end());
        channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
        channels_.publish(std::move(channels));
    }
}
