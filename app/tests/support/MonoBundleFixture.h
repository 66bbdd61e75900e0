#pragma once

#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Bundle.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The factory lists over private defaults, installed as the look-up, with
// a one-channel bundle on channel 0 for the traces under test to measure.
// Fixtures that add their own set-up call this one's first.
class MonoBundleFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lists.load();
        lists.install();
        mono->addChannelIndex(0);
        mono->setAvailable(true);
    }

    QTemporaryDir folder;
    ZEPUserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    ApplicationLists lists{defaults};
    std::shared_ptr<Bundle> mono = Bundle::bundle();
};
