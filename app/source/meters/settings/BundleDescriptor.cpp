#include "meters/settings/BundleDescriptor.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/settings/Bundle.h"

#include <functional>

namespace BundleDescriptor {

namespace {

bool isLeft(const QList<quint64> &channels)
{
    return channels.size() == 1 && channels[0] % 2 == 0;
}

bool isRight(const QList<quint64> &channels)
{
    return channels.size() == 1 && channels[0] % 2 == 1;
}

bool isStereo(const QList<quint64> &channels)
{
    return channels.size() == 2 && channels[1] == channels[0] + 1;
}

std::shared_ptr<Bundle> firstMatching(const Bundles &bundles, const std::function<bool(const Bundle &)> &test)
{
    for (const auto &bundle : bundles)
        if (bundle && test(*bundle))
            return bundle;
    return nullptr;
}

} // namespace

QString descriptionForBundle(const Bundle &bundle)
{
    const QList<quint64> channels = bundle.channelIndexes();
    if (isLeft(channels))
        return QStringLiteral("left");
    if (isRight(channels))
        return QStringLiteral("right");
    if (isStereo(channels))
        return QStringLiteral("stereo");
    return {};
}

QVariantMap descriptorForBundle(const Bundle *bundle)
{
    if (!bundle)
        return {};
    QVariantMap descriptor = {
        {Bundle::Key::identifier, bundle->identifier()},
        {Bundle::Key::deviceUID, bundle->deviceUID()},
    };
    descriptor.insert(Bundle::Key::channelIndexes, bundle->properties().value(Bundle::Key::channelIndexes));
    const QString description = descriptionForBundle(*bundle);
    if (!description.isEmpty())
        descriptor.insert(QStringLiteral("description"), description);
    return descriptor;
}

std::shared_ptr<Bundle> bundleForDescriptor(const QVariantMap &descriptor, const Bundles &all,
                                            const Bundles &candidates)
{
    if (auto identifier = ZEPPlist::string(descriptor, {Bundle::Key::identifier}))
        if (auto found = firstMatching(all, [&](const Bundle &b) { return b.identifier() == *identifier; }))
            return found;
    auto description = ZEPPlist::string(descriptor, {QStringLiteral("description")});
    if (!description)
        return nullptr;
    std::function<bool(const QList<quint64> &)> shape;
    if (*description == QLatin1String("mono"))
        shape = [](const QList<quint64> &channels) { return channels.size() == 1; };
    else if (*description == QLatin1String("left"))
        shape = isLeft;
    else if (*description == QLatin1String("right"))
        shape = isRight;
    else if (*description == QLatin1String("stereo"))
        shape = isStereo;
    if (shape)
        if (auto found = firstMatching(candidates, [&](const Bundle &b) { return shape(b.channelIndexes()); }))
            return found;
    return firstMatching(candidates, [&](const Bundle &b) { return b.identifier().contains(*description); });
}

} // namespace BundleDescriptor
