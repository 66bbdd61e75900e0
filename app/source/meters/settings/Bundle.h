#pragma once

#include "audio/RenderSnapshot.h"
#include "foundation/observation/ZEPObservable.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/*
    A named set of channels of one signal source (an input device's UID,
    "network" or "player"): the channel numbers of the merged buffer that a
    trace combines into one channel. The application's bundle list owns
    bundles; traces hold them and store a descriptor (BundleDescriptor).

    Edits happen on the main thread and announce their key ("identifier",
    "name", "deviceUID", "channelIndexes"; channel edits announce even when
    the set does not change). The render thread reads the channel set and
    `isAvailable` while audio runs: each channel edit publishes a new
    immutable set (RenderSnapshot), so a reader never sees a set change
    under it; `readChannelIndexes` is its allocation-free view.
*/
class Bundle : public ZEPObservable
{
public:
    struct Key
    {
        static inline const QString identifier = QStringLiteral("identifier");
        static inline const QString name = QStringLiteral("name");
        static inline const QString deviceUID = QStringLiteral("deviceUID");
        static inline const QString channelIndexes = QStringLiteral("channelIndexes");
    };

    using ChannelIndexes = std::vector<quint64>; // ascending, unique

    // A new bundle: fresh UUID identifier, no name or device, no channels,
    // not available.
    Bundle();
    static std::shared_ptr<Bundle> bundle() { return std::make_shared<Bundle>(); }

    const QString &identifier() const noexcept { return identifier_; }
    void setIdentifier(const QString &identifier);
    const QString &name() const noexcept { return name_; }
    void setName(const QString &name);
    const QString &deviceUID() const noexcept { return deviceUID_; }
    void setDeviceUID(const QString &deviceUID);

    // The channel set, ascending (main thread).
    QList<quint64> channelIndexes() const;
    quint64 countOfChannelIndexes() const;
    void addChannelIndex(quint64 channel);
    void removeChannelIndex(quint64 channel);
    void removeAllIndexes();

    // The channel set for the render thread: hold the reading while using it.
    RenderSnapshot<ChannelIndexes>::Reading readChannelIndexes() const noexcept { return channels_.read(); }

    // Set by the graph at every build; never stored. Any thread.
    bool isAvailable() const noexcept { return available_.load(std::memory_order_relaxed); }
    void setAvailable(bool available) noexcept { available_.store(available, std::memory_order_relaxed); }

    // The merged buffer's channel where the bundle's source begins, so that
    // left and right count within the source whatever comes before it. Set
    // by the graph at every build (0 until then); never stored. Any thread.
    quint64 firstSourceChannel() const noexcept { return firstSourceChannel_.load(std::memory_order_relaxed); }
    void setFirstSourceChannel(quint64 channel) noexcept
    {
        firstSourceChannel_.store(channel, std::memory_order_relaxed);
    }

    // Stored form: "identifier", "name" and "deviceUID" when set,
    // "channelIndexes" (ascending).
    QVariantMap properties() const;
    // Restores the keys present (wrong types are ignored); "channelIndexes"
    // replaces the set without announcing it. Never makes a bundle available.
    void setProperties(const QVariantMap &properties);

private:
    void editChannels(const std::function<void(ChannelIndexes &)> &edit);

    QString identifier_;
    QString name_;
    QString deviceUID_;
    RenderSnapshot<ChannelIndexes> channels_;
    std::atomic<bool> available_{false};
    std::atomic<quint64> firstSourceChannel_{0};
};
