#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class Bundle;

/*
    The stored form of a trace's bundle and the rule that finds a bundle
    again from it, for the application's bundle list to apply over its
    bundles:

        {"identifier", "deviceUID", "channelIndexes": ascending numbers,
         "description": "left" | "right" | "stereo" (absent otherwise)}

    "left" is one channel at an even place within its source, "right" one
    at an odd place (the place counted from the source's first channel in
    the merged buffer, so an input device with an odd number of channels
    before the player leaves the player's left its left), "stereo" two
    adjacent channels. Main thread.
*/
namespace BundleDescriptor {

using Bundles = std::vector<std::shared_ptr<Bundle>>;

// The descriptor of a bundle; an empty dictionary for none.
QVariantMap descriptorForBundle(const Bundle *bundle);

// The shape word of a bundle's channels ("left", "right", "stereo"), or
// an empty string.
QString descriptionForBundle(const Bundle &bundle);

// The first of `all` whose identifier equals the descriptor's; else among
// the ordered `candidates` (the enabled sources' bundles, default source
// first): "mono" the first one-channel bundle, "left"/"right" the first
// one-channel bundle at an even/odd place in its source, "stereo" the first with
// two adjacent channels; failing that the first whose identifier contains
// the description. Null when nothing fits.
std::shared_ptr<Bundle> bundleForDescriptor(const QVariantMap &descriptor, const Bundles &all,
                                            const Bundles &candidates);

} // namespace BundleDescriptor
