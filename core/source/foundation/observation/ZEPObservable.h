#pragma once

#include "foundation/observation/ZEPObservation.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

class ZEPObservable;

// Positions in a to-many list, ascending.
using ZEPIndexes = QList<qsizetype>;

// One change of an observed key, as observers receive it.
struct ZEPObservedChange
{
    enum class Kind
    {
        Setting, // the key's value was set: oldValue, newValue
        Insertion, // elements inserted: indexes (after the insertion), newValues
        Removal, // elements removed: indexes (before the removal), oldValues
        Replacement // elements replaced in place: indexes, oldValues, newValues
    };

    const ZEPObservable *object = nullptr;
    QString key;
    Kind kind = Kind::Setting;
    QVariant oldValue;
    QVariant newValue;
    ZEPIndexes indexes;
    QVariantList oldValues;
    QVariantList newValues;
};

/*
    Observation of a model's keys: the base of every model whose properties
    or to-many lists (meters, traces, stops ...) others follow.

    Observers register per key and hold what they get: a ZEPObservation
    handle that removes itself when destroyed, usually kept in a
    ZEPObservations member together with the observer's other handles:

        observations_.observe(delegate, ApplicationDelegate::Key::meters,
                              [this](const ZEPObservedChange &change) { ... });

    Models write their setters with setAndAnnounce and their to-many lists
    with ZEPObservableList.

    The model announces each change after making it, on the thread that
    made it, through didChangeValue, didInsert, didRemove or didReplace;
    observers are called synchronously on that thread, in registration
    order. A model that guards its state with a lock must release it before
    announcing: an observer may read the model back, or change it, and
    would otherwise deadlock or see a lock held across foreign code.

    Observers may add and remove observers, themselves included, while a
    change is delivered (see ZEPObserverList for the exact rules).
    Registration is thread-safe. Announcing allocates: never announce from
    the render thread (checked, see ZEPThreadRules).

    Copying a model copies none of its observers.
*/
class ZEPObservable
{
public:
    using Callback = std::function<void(const ZEPObservedChange &)>;

    ZEPObservable();
    virtual ~ZEPObservable();

    ZEPObservable(const ZEPObservable &other);
    ZEPObservable &operator=(const ZEPObservable &other) noexcept;

    // Calls the callback for every later change of the key. Returns the
    // registration's token for removeObserver, or 0 (nothing added) for a
    // null callback.
    ZEPObservationToken addObserver(const QString &key, Callback callback);

    // As addObserver, with a handle that removes the observer when it is
    // destroyed.
    [[nodiscard]] ZEPObservation observe(const QString &key, Callback callback) const;

    // Removes one registration; an unknown token is ignored.
    void removeObserver(ZEPObservationToken token);

    // Announces that the key's value changed from oldValue to newValue.
    void didChangeValue(const QString &key, const QVariant &oldValue, const QVariant &newValue) const;

    // Announce changes of a to-many key. Indexes need not be given in
    // order: observers receive them ascending, each value kept with its
    // index. Insertion indexes are positions after the insertion, removal
    // indexes positions before it.
    void didInsert(const QString &key, const ZEPIndexes &indexes, const QVariantList &newValues) const;
    void didRemove(const QString &key, const ZEPIndexes &indexes, const QVariantList &oldValues) const;
    void didReplace(const QString &key, const ZEPIndexes &indexes, const QVariantList &oldValues,
                    const QVariantList &newValues) const;

protected:
    // A model edited on the main thread only says so once, in its
    // constructor; its announcements then check the rule.
    void announceOnMainThreadOnly() noexcept { mainThreadOnly_ = true; }

    // The announcing setter, written once for every model: keeps the old
    // value, assigns, and announces the key with the old and new values.
    // Announces on every call unless `when` says only on a change.
    enum class Announce
    {
        always,
        ifChanged
    };

    template <class T>
    void setAndAnnounce(T &field, const T &value, const QString &key, Announce when = Announce::always)
    {
        T old = std::exchange(field, value);
        if (when == Announce::always || !(old == value))
            didChangeValue(key, QVariant::fromValue(old), QVariant::fromValue(value));
    }

    // A field the render thread reads without a lock.
    template <class T>
    void setAndAnnounce(std::atomic<T> &field, T value, const QString &key, Announce when = Announce::always)
    {
        const T old = field.exchange(value, std::memory_order_relaxed);
        if (when == Announce::always || old != value)
            didChangeValue(key, QVariant::fromValue(old), QVariant::fromValue(value));
    }

    // A field other threads read under a lock: assigns while `lock` is held
    // (a mutex, or a callable that runs the assignment it is given under
    // the lock) and announces after it is released. The old value is
    // destroyed outside the lock as well: releasing the last reference to a
    // shared object may run a destructor that must not run under it.
    template <class T, class Lock>
    requires(!std::is_same_v<std::decay_t<Lock>, Announce>) void setAndAnnounce(T &field, T value, const QString &key,
                                                                                Lock &&lock)
    {
        auto assign = [&field, &value] { std::swap(field, value); };
        if constexpr (requires { lock.lock(); }) {
            std::lock_guard guard(lock);
            assign();
        } else {
            lock(assign);
        }
        didChangeValue(key, QVariant::fromValue(value), QVariant::fromValue(field));
    }

private:
    struct Filter
    {
        QString key;
    };
    class Observers;

    void deliver(ZEPObservedChange change) const;

    std::shared_ptr<Observers> observers_;
    bool mainThreadOnly_ = false;
};
