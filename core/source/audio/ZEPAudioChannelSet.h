#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

/*
    Named multichannel layouts (stereo, 5.1 and the like) with a name and an
    abbreviation per channel, so the user interface can label channels and
    find the layout for a channel count or a list of channel abbreviations.

    ZEPAudioChannelManager::manager() loads the layouts from the framework
    resource ZEPAudioChannelSets.plist (an array of {"name", "identifier",
    "descriptions": [{"name", "abbreviation"}]}, names and abbreviations
    being keys of the strings table) on first use; a channel count the
    resource lacks gets a made-up layout of numbered channels.

        auto set = ZEPAudioChannelManager::manager().setForNumberOfChannels(6);
        QString label = set->objectInDescriptionsAtIndex(3).abbreviation(); // "LFE"

    Main thread only (the manager's first creation is safe from any thread).
*/

// One channel of a layout. Equal when name and abbreviation are equal.
class ZEPAudioChannelDescription
{
public:
    ZEPAudioChannelDescription() = default;
    ZEPAudioChannelDescription(const QString &name, const QString &abbreviation)
        : name_(name), abbreviation_(abbreviation)
    {
    }
    static ZEPAudioChannelDescription descriptionWithName(const QString &name, const QString &abbreviation)
    {
        return ZEPAudioChannelDescription(name, abbreviation);
    }

    const QString &name() const noexcept { return name_; }
    void setName(const QString &name) { name_ = name; }
    const QString &abbreviation() const noexcept { return abbreviation_; }
    void setAbbreviation(const QString &abbreviation) { abbreviation_ = abbreviation; }

    bool isEqual(const ZEPAudioChannelDescription &other) const noexcept
    {
        return name_ == other.name_ && abbreviation_ == other.abbreviation_;
    }
    bool operator==(const ZEPAudioChannelDescription &other) const noexcept { return isEqual(other); }
    // The name's hash.
    size_t hash() const noexcept;

private:
    QString name_;
    QString abbreviation_;
};

// A layout: its display name, a stable identifier and its channels in
// order. Equal when name and identifier are equal.
class ZEPAudioChannelSet
{
public:
    ZEPAudioChannelSet(const QString &name, const QString &identifier) : name_(name), identifier_(identifier) {}
    static std::shared_ptr<ZEPAudioChannelSet> setWithName(const QString &name, const QString &identifier)
    {
        return std::make_shared<ZEPAudioChannelSet>(name, identifier);
    }

    const QString &name() const noexcept { return name_; }
    void setName(const QString &name) { name_ = name; }
    const QString &identifier() const noexcept { return identifier_; }
    void setIdentifier(const QString &identifier) { identifier_ = identifier; }

    // The channels; the channel count is countOfDescriptions().
    quint64 countOfDescriptions() const noexcept { return quint64(descriptions_.size()); }
    const QList<ZEPAudioChannelDescription> &enumeratorOfDescriptions() const noexcept { return descriptions_; }
    // An empty description beyond the last.
    ZEPAudioChannelDescription objectInDescriptionsAtIndex(quint64 index) const;
    // Inserts before index (index = count appends); beyond that, nothing.
    void insertObject(const ZEPAudioChannelDescription &description, quint64 index);

    bool isEqual(const ZEPAudioChannelSet &other) const noexcept
    {
        return name_ == other.name_ && identifier_ == other.identifier_;
    }
    bool operator==(const ZEPAudioChannelSet &other) const noexcept { return isEqual(other); }
    // The identifier's hash.
    size_t hash() const noexcept;

private:
    QString name_;
    QString identifier_;
    QList<ZEPAudioChannelDescription> descriptions_;
};

// The process-wide list of layouts.
class ZEPAudioChannelManager
{
public:
    // The one manager, made on first use and never destroyed.
    static ZEPAudioChannelManager &manager();

    ZEPAudioChannelManager(const ZEPAudioChannelManager &) = delete;
    ZEPAudioChannelManager &operator=(const ZEPAudioChannelManager &) = delete;

    // The first layout with count channels; when none has, a new layout of
    // numbered channels (identifier "<count>_channel"), kept for later calls.
    // Null for counts above 4096, which no interface has.
    std::shared_ptr<ZEPAudioChannelSet> setForNumberOfChannels(quint64 count);
    // The first layout whose abbreviations, as a set and ignoring case, are
    // the given ones (order and repeats do not matter); null when none is.
    std::shared_ptr<ZEPAudioChannelSet> setForChannelAbbreviations(const QStringList &abbreviations) const;

    const QList<std::shared_ptr<ZEPAudioChannelSet>> &sets() const noexcept { return sets_; }

private:
    ZEPAudioChannelManager();

    void loadResource();
    static std::shared_ptr<ZEPAudioChannelSet> undefinedSet(quint64 count);

    QList<std::shared_ptr<ZEPAudioChannelSet>> sets_;
};
