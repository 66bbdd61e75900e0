#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class Ballistic;
class Bundle;
class Gradient;

/*
    The look-ups by which traces find the shared bundles, ballistics and
    gradients again from what they stored (a bundle descriptor, an
    identifier). The application's lists implement it and install
    themselves at start-up; without a provider every look-up finds
    nothing, and traces then measure silence with no ballistic or
    gradient. Main thread.
*/
class MeterSettingsProvider
{
public:
    virtual ~MeterSettingsProvider() = default;

    // The bundle a stored descriptor stands for (see BundleDescriptor), or null.
    virtual std::shared_ptr<Bundle> bundleForBundleDescriptor(const QVariantMap &descriptor) const = 0;
    // The first entry whose identifier or legacy identifier equals the string.
    virtual std::shared_ptr<Ballistic> ballisticForIdentifier(const QString &identifier) const = 0;
    virtual std::shared_ptr<Gradient> gradientForIdentifier(const QString &identifier) const = 0;
    // Older documents' channel selections (an archived channel set, a
    // channel list, a left/right channel id); none unless a provider knows them.
    virtual std::shared_ptr<Bundle> bundleForInputChannelSet(const QByteArray &) const { return nullptr; }
    virtual std::shared_ptr<Bundle> bundleForInputChannels(const QVariantList &) const { return nullptr; }
    virtual std::shared_ptr<Bundle> bundleForLegacyChannelIndex(quint64) const { return nullptr; }

    // The installed provider (not owned), or null.
    static const MeterSettingsProvider *shared() noexcept;
    static void setShared(const MeterSettingsProvider *provider) noexcept;
};
