#pragma once

#include "foundation/observation/ZEPObservation.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

// One posted notification.
struct ZEPNotification
{
    QString name;
    const void *object = nullptr; // the sender, or null
    QVariantMap userInfo;
};

/*
    Broadcasts named notifications ("ZEPAudioDeviceDevicesChanged" ...)
    to whoever registered for them, optionally only those of one sender.

        auto observation = ZEPNotificationCenter::defaultCenter().observe(
            QStringLiteral("ZEPAudioDeviceDevicesChanged"), nullptr,
            [this](const ZEPNotification &) { rebuild(); });

    Delivery is synchronous on the posting thread, in registration order,
    outside the centre's lock: an observer that must work on the main
    thread hands the work on itself (ZEPMainQueue::async). Observers may
    add and remove observers while a notification is delivered (see
    ZEPObserverList). All operations are thread-safe; posting allocates, so
    never post from the render thread.
*/
class ZEPNotificationCenter
{
public:
    using Callback = std::function<void(const ZEPNotification &)>;

    ZEPNotificationCenter();
    ~ZEPNotificationCenter();

    ZEPNotificationCenter(const ZEPNotificationCenter &) = delete;
    ZEPNotificationCenter &operator=(const ZEPNotificationCenter &) = delete;

    // The process's shared centre.
    static ZEPNotificationCenter &defaultCenter();

    // Calls the callback for every later notification of that name whose
    // sender is `object` (any sender when `object` is null). Returns the
    // token, or 0 (nothing added) for a null callback.
    ZEPObservationToken addObserver(const QString &name, const void *object, Callback callback);

    // As addObserver, with a handle that removes the observer when it is
    // destroyed.
    [[nodiscard]] ZEPObservation observe(const QString &name, const void *object, Callback callback);

    // Removes one registration; an unknown token is ignored.
    void removeObserver(ZEPObservationToken token);

    // Delivers the notification to its observers before returning.
    void post(const QString &name, const void *object = nullptr, const QVariantMap &userInfo = {}) const;

private:
    struct Filter
    {
        QString name;
        const void *object;
    };
    class Observers;

    std::shared_ptr<Observers> observers_;
};
