#pragma once

#include "foundation/observation/ZEPObservation.h"

#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/*
    The registration and delivery machinery that observable models and the
    notification centre share: a list of callbacks, each with a filter that
    says which events it wants.

    Registration is guarded by the list's mutex; delivery copies the
    matching entries under the mutex and calls them after releasing it, so
    a callback may add or remove observers (itself included) without
    deadlock. An entry removed during a delivery is not called afterwards;
    one added during a delivery first hears the next event. Callbacks run
    in registration order on the delivering thread.

    A removal from another thread that races a delivery in progress may
    still see one call that had already begun.

    Keep the list in a std::shared_ptr so ZEPObservation handles can refer
    to it weakly.
*/
template <class Filter, class Event>
class ZEPObserverList : public ZEPObserverRemoving
{
public:
    using Callback = std::function<void(const Event &)>;

    // Adds a callback; returns its token, or 0 (nothing added) for a null
    // callback.
    ZEPObservationToken add(Filter filter, Callback callback)
    {
        if (!callback)
            return 0;
        auto entry = std::make_shared<Entry>(std::move(filter), std::move(callback));
        std::lock_guard lock(mutex_);
        entry->token = ++lastToken_;
        entries_.push_back(entry);
        return entry->token;
    }

    // As add, with a handle that removes the entry when destroyed; an empty
    // handle for a null callback.
    static ZEPObservation observe(const std::shared_ptr<ZEPObserverList> &list, Filter filter, Callback callback)
    {
        const ZEPObservationToken token = list->add(std::move(filter), std::move(callback));
        return token ? ZEPObservation(list, token) : ZEPObservation();
    }

    void removeObserver(ZEPObservationToken token) override
    {
        removeIf([token](const Entry &entry) { return entry.token == token; });
    }

    // Calls every entry whose filter satisfies `matches` with the event.
    template <class Predicate>
    void deliver(const Event &event, Predicate matches) const
    {
        QVarLengthArray<std::shared_ptr<Entry>, 8> snapshot;
        {
            std::lock_guard lock(mutex_);
            for (const auto &entry : entries_)
                if (matches(entry->filter))
                    snapshot.push_back(entry);
        }
        for (const auto &entry : snapshot)
            if (entry->active.load(std::memory_order_acquire))
                entry->callback(event);
    }

private:
    struct Entry
    {
        Entry(Filter f, Callback c) : filter(std::move(f)), callback(std::move(c)) {}
        ZEPObservationToken token = 0;
        const Filter filter;
        const Callback callback;
        std::atomic<bool> active{true};
    };

    template <class Predicate>
    void removeIf(Predicate removes)
    {
        // Entries are destroyed outside the lock: a callback's captures may
        // own objects whose destructors remove observers of their own.
        std::vector<std::shared_ptr<Entry>> removed;
        {
            std::lock_guard lock(mutex_);
            auto kept = std::stable_partition(entries_.begin(), entries_.end(),
                                              [&removes](const auto &entry) { return !removes(*entry); });
            for (auto it = kept; it != entries_.end(); ++it) {
                (*it)->active.store(false, std::memory_order_release);
                removed.push_back(std::move(*it));
            }
            entries_.erase(kept, entries_.end());
        }
    }

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    ZEPObservationToken lastToken_ = 0;
};
