/*
 * Turns device-list notifications from another thread into single refreshes on the main queue.
 */
#include "preferences/ApplicationPreferencesPane.h"

#include "foundation/dispatch/ZEPMainQueue.h"
#include "foundation/observation/ZEPNotificationCenter.h"

#include <QPointer>

void ApplicationPreferencesPane::refreshOnDeviceChanges(const std::function<void()> &refresh)
{
    // The notification comes on the device listener thread.
    QPointer<ApplicationPreferencesPane> pane(this);
    devicesObservation_ = ZEPNotificationCenter::defaultCenter().observe(
        QStringLiteral("ZEPAudioDeviceDevicesChanged"), nullptr, [pane, refresh](const ZEPNotification &) {
            // The pending flag and whether the pane still exists are checked only on the main
            // queue, so no lock is needed.
            ZEPMainQueue::async([pane, refresh] {
                if (!pane || pane->refreshPending_)
                    return;
                pane->refreshPending_ = true;
                // Behind every change of the burst already posted.
                ZEPMainQueue::async([pane, refresh] {
                    if (!pane)
                        return;
                    // Cleared before the refresh, so a change handled from here on queues a new
                    // one.
                    pane->refreshPending_ = false;
                    refresh();
                });
            });
        });
}
