#pragma once

#include <avahi-common/watch.h>

/*
    Avahi's event-loop interface served by the Qt event loop of the thread
    that made it: watches are socket notifiers, timeouts single-shot
    timers. Avahi's clients made with `poll()` run their callbacks on that
    thread. Destroy it after the clients.
*/
class ZEPAvahiQtPoll
{
public:
    ZEPAvahiQtPoll();
    ZEPAvahiQtPoll(const ZEPAvahiQtPoll &) = delete;
    ZEPAvahiQtPoll &operator=(const ZEPAvahiQtPoll &) = delete;

    const AvahiPoll *poll() const noexcept { return &poll_; }

private:
    AvahiPoll poll_{};
};
