#pragma once

#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Bundle.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The factory lists over private defaults, installed as the look-up, with
// the network source on (two channels) and the others off, so the bundle
// pop-ups list the network's bundles. Fixtures that add their own set-up
// call this one's first (and its TearDown last).
template <class Base = ::testing::Test>
class NetworkBundlesFixture : public Base
{
protected:
    void SetUp() override
    {
        for (const QVariant &entry : ApplicationLists::defaultBundles()) {
            auto bundle = Bundle::bundle();
            bundle->setProperties(entry.toMap());
            lists.insertObject(bundle, lists.countOfBundles());
        }
        lists.load();
        lists.install();
        setSources(true);
    }

    void TearDown() override { setSources(false); }

    // The network source on (two channels), the others off; off puts the
    // standard defaults back.
    static void setSources(bool on)
    {
        ZEPUserDefaults &standard = ZEPUserDefaults::standardUserDefaults();
        for (const char *key : {"inputDeviceEnabled", "networkEnabled", "playerEnabled", "networkNumberOfChannels"})
            standard.removeObjectForKey(QLatin1String(key));
        if (!on)
            return;
        EXPECT_TRUE(standard.setObject(false, QStringLiteral("inputDeviceEnabled")));
        EXPECT_TRUE(standard.setObject(false, QStringLiteral("playerEnabled")));
        EXPECT_TRUE(standard.setObject(true, QStringLiteral("networkEnabled")));
        EXPECT_TRUE(standard.setObject(qint64(2), QStringLiteral("networkNumberOfChannels")));
    }

    std::shared_ptr<Bundle> networkBundle(const char *identifier) const
    {
        for (const auto &bundle : lists.bundles())
            if (bundle->identifier() == QLatin1String(identifier))
                return bundle;
        return nullptr;
    }

    QTemporaryDir folder;
    ZEPUserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    ApplicationLists lists{defaults};
};
