/*
 * Describes a bundle by its identifier and by the shape of its channels, and later finds a bundle
 * from that description. The same shape tests serve both directions, so what is written as "left"
 * is looked up by the rule that named it. Lookup goes from the exact identifier to the shape and
 * then to a text match, and within each step the order of the list decides.
 */
#include "meters/settings/BundleDescriptor.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/settings/Bundle.h"

#include <functional>
#include <optional>

namespace BundleDescriptor {

namespace {

// A one-channel bundle's place within its source (0 for the source's
// first channel); none for other bundles.
std::optional<quint64> placeInSource(const Bundle &bundle)
{
    const QList<quint64> channels = bundle.channelIndexes();
    const quint64 first = bundle.firstSourceChannel();
    // The size test guards channels[0], and the second test keeps the unsigned subtraction from
    // wrapping. With first 2, channel 5 has place 3 and counts as right, while channel 1 has no
    // place.
    if (channels.size() != 1 || channels[0] < first)
        return std::nullopt;
    return channels[0] - first;
}

bool isLeft(const Bundle &bundle)
{
    const auto place = placeInSource(bundle);
    return place && *place % 2 == 0;
}

bool isRight(const Bundle &bundle)
{
    const auto place = placeInSource(bundle);
    return place && *place % 2 == 1;
}

bool isStereo(const Bundle &bundle)
{
    const QList<quint64> channels = bundle.channelIndexes();
    // This relies on the set being ascending. The source's start plays no part, so {3, 4} is
    // stereo as much as {0, 1}.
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
    if (isLeft(bundle))
        return QStringLiteral("left");
    if (isRight(bundle))
        return QStringLiteral("right");
    if (isStereo(bundle))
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
    // The identifier is sought in all bundles, so a bundle missing from the candidates is still
    // found; only the fallbacks below are limited to candidates.
    if (auto identifier = ZEPPlist::string(descriptor, {Bundle::Key::identifier}))
        if (auto found = firstMatching(all, [&](const Bundle &b) { return b.identifier() == *identifier; }))
            return found;
    auto description = ZEPPlist::string(descriptor, {QStringLiteral("description")});
    if (!description)
        return nullptr;
    std::function<bool(const Bundle &)> shape;
    // descriptionForBundle never produces "mono"; it is accepted here as a lookup word only.
    if (*description == QLatin1String("mono"))
        shape = [](const Bundle &bundle) { return bundle.countOfChannelIndexes() == 1; };
    else if (*description == QLatin1String("left"))
        shape = isLeft;
    else if (*description == QLatin1String("right"))
        shape = isRight;
    else if (*description == QLatin1String("stereo"))
        shape = isStereo;
    if (shape)
        if (auto found = firstMatching(candidates, shape))
            return found;
    // Reached for words without a shape and for shapes that no candidate has. The match is
    // case-sensitive: "center" finds "network_center".
    return firstMatching(candidates, [&](const Bundle &b) { return b.identifier().contains(*description); });
}

} // namespace BundleDescriptor
