/*
 * Fills Avahi's table of poll functions so that its sockets and timeouts run on Qt's event loop.
 * Avahi asks for a watch or a timeout, keeps the returned struct as its handle, and is called back
 * from the signal of the notifier or timer inside it. A callback may free its own handle, so the
 * struct is deleted at once while its Qt objects are only scheduled for deletion.
 */
#include "network/ZEPAvahiQtPoll.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/time.h>

#include <algorithm>
#include <chrono>

// Avahi's opaque types, defined here.
struct AvahiWatch
{
    int fd;
    AvahiWatchCallback callback;
    void *userdata;
    QSocketNotifier *reader;
    QSocketNotifier *writer;
    AvahiWatchEvent happened;
};

struct AvahiTimeout
{
    AvahiTimeoutCallback callback;
    void *userdata;
    QTimer *timer;
};

namespace {

// Notifiers and timers may be freed inside their own signal: they go later.
void avahiQtDiscard(QObject *object)
{
    // Disconnecting first keeps a late signal from reaching a lambda whose watch or timeout is
    // already deleted.
    QObject::disconnect(object, nullptr, nullptr, nullptr);
    object->deleteLater();
}

void avahiQtWatchUpdate(AvahiWatch *watch, AvahiWatchEvent events)
{
    watch->reader->setEnabled((events & AVAHI_WATCH_IN) != 0);
    watch->writer->setEnabled((events & AVAHI_WATCH_OUT) != 0);
}

QSocketNotifier *avahiQtNotifier(AvahiWatch *watch, QSocketNotifier::Type type, AvahiWatchEvent event)
{
    auto *notifier = new QSocketNotifier(watch->fd, type);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [watch, event] {
        watch->happened = event;
        // The callback may free the watch: nothing of it is touched after.
        watch->callback(watch, watch->fd, event, watch->userdata);
    });
    return notifier;
}

AvahiWatch *avahiQtWatchNew(const AvahiPoll *, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                            void *userdata)
{
    auto *watch = new AvahiWatch{fd, callback, userdata, nullptr, nullptr, AvahiWatchEvent(0)};
    watch->reader = avahiQtNotifier(watch, QSocketNotifier::Read, AVAHI_WATCH_IN);
    watch->writer = avahiQtNotifier(watch, QSocketNotifier::Write, AVAHI_WATCH_OUT);
    // New notifiers start enabled, so the wanted events are applied here, before the event loop
    // can run again.
    avahiQtWatchUpdate(watch, events);
    return watch;
}

AvahiWatchEvent avahiQtWatchGetEvents(AvahiWatch *watch)
{
    return watch->happened;
}

void avahiQtWatchFree(AvahiWatch *watch)
{
    // Disabled at once, as the descriptor may be closed before the deferred deletion happens.
    watch->reader->setEnabled(false);
    watch->writer->setEnabled(false);
    avahiQtDiscard(watch->reader);
    avahiQtDiscard(watch->writer);
    delete watch;
}

void avahiQtTimeoutUpdate(AvahiTimeout *timeout, const timeval *when)
{
    timeout->timer->stop();
    if (!when)
        return;
    timeval now{};
    gettimeofday(&now, nullptr);
    // The time given is a wall-clock time, not a delay: at 10.9 s, a time of 12.1 s gives 2 * 1000
    // - 800 = 1200 ms. A time already past is raised to 0 and fires on the next pass of the loop.
    const qint64 milliseconds =
        (qint64(when->tv_sec) - now.tv_sec) * 1000 + (qint64(when->tv_usec) - now.tv_usec) / 1000;
    timeout->timer->start(std::chrono::milliseconds(std::max<qint64>(0, milliseconds)));
}

AvahiTimeout *avahiQtTimeoutNew(const AvahiPoll *, const timeval *when, AvahiTimeoutCallback callback, void *userdata)
{
    auto *timeout = new AvahiTimeout{callback, userdata, new QTimer};
    timeout->timer->setSingleShot(true);
    // Fires once per arming; Avahi sets a new time to get another call. The callback may free the
    // timeout, so nothing follows it.
    QObject::connect(timeout->timer, &QTimer::timeout, timeout->timer,
                     [timeout] { timeout->callback(timeout, timeout->userdata); });
    avahiQtTimeoutUpdate(timeout, when);
    return timeout;
}

void avahiQtTimeoutFree(AvahiTimeout *timeout)
{
    timeout->timer->stop();
    avahiQtDiscard(timeout->timer);
    delete timeout;
}

} // namespace

ZEPAvahiQtPoll::ZEPAvahiQtPoll()
{
    poll_.userdata = this;
    poll_.watch_new = avahiQtWatchNew;
    poll_.watch_update = avahiQtWatchUpdate;
    poll_.watch_get_events = avahiQtWatchGetEvents;
    poll_.watch_free = avahiQtWatchFree;
    poll_.timeout_new = avahiQtTimeoutNew;
    poll_.timeout_update = avahiQtTimeoutUpdate;
    poll_.timeout_free = avahiQtTimeoutFree;
}
