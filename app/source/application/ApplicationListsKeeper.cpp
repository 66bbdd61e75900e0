/*
 * Holds the lists in a shared object and ties them to device changes: the observer posts a block
 * to the main queue, and that block reaches the lists through a weak pointer.
 */
#include "application/ApplicationListsKeeper.h"

#include "foundation/dispatch/ZEPMainQueue.h"
#include "foundation/observation/ZEPNotificationCenter.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/Gradient.h"

#include <algorithm>

ApplicationListsKeeper::ApplicationListsKeeper(ZEPUserDefaults &defaults)
    : lists_(std::make_shared<ApplicationLists>(defaults))
{
}

ApplicationListsKeeper::~ApplicationListsKeeper()
{
    // No notification reaches the lists once the keeper begins to go.
    devicesChanged_.reset();
}

void ApplicationListsKeeper::start()
{
    // Loading comes first, so lookups through the installed lists find the entries already there.
    lists_->load();
    lists_->install();

    // The notification comes on the device listener thread; the lists
    // belong to the main thread.
    std::weak_ptr<ApplicationLists> weakLists = lists_;
    devicesChanged_ = ZEPNotificationCenter::defaultCenter().observe(
        QStringLiteral("ZEPAudioDeviceDevicesChanged"), nullptr, [weakLists](const ZEPNotification &) {
            ZEPMainQueue::async([weakLists] {
                // Locked when the block runs, not when it is posted, because the keeper may go in
                // between; the lock also keeps the lists alive during the check.
                if (auto lists = weakLists.lock())
                    lists->validateBundlesForAudioDevices();
            });
        });
}

QVariantMap ApplicationListsKeeper::customEntryCounts() const
{
    // Generic because the two lists hold different entry types; entries must not be null, and an
    // empty list counts 0.
    const auto customCount = [](const auto &list) {
        return quint64(std::count_if(list.begin(), list.end(), [](const auto &entry) { return entry->isCustom(); }));
    };
    return {{QStringLiteral("Custom Ballistics"), QVariant::fromValue(customCount(lists_->ballistics()))},
            {QStringLiteral("Custom Gradients"), QVariant::fromValue(customCount(lists_->gradients()))}};
}
