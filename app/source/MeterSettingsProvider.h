#pragma once

#include <QString>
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

    // The installed provider (not owned), or null.
    static const MeterSettingsProvider *shared() noexcept;
    static void setShared(const MeterSettingsProvider *provider) noexcept;
};
