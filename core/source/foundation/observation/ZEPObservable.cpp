/*
 * Turns each announced change of a model into one ZEPObservedChange and hands it to the observers
 * registered for its key. The did... methods build the change, those for lists through
 * toManyChange, and all end in deliver, which checks the thread, fills in the sender and calls the
 * observer list. That list is held by shared_ptr because observe gives out handles that refer to
 * it weakly.
 */
#include "foundation/observation/ZEPObservable.h"

#include "foundation/dispatch/ZEPThreadRules.h"
#include "foundation/observation/ZEPObserverList.h"

#include <algorithm>
#include <numeric>
#include <vector>

class ZEPObservable::Observers : public ZEPObserverList<Filter, ZEPObservedChange>
{};

namespace {

// Puts the indexes in ascending order and keeps each value list that has
// one value per index in step with them.
void sortByIndex(ZEPObservedChange &change)
{
    if (std::is_sorted(change.indexes.cbegin(), change.indexes.cend()))
        return;
    std::vector<qsizetype> order(change.indexes.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions rather than the indexes themselves, so one order can be applied to every
    // list. Indexes {5, 2} with newValues {a, b} give the order {1, 0}, hence {2, 5} and {b, a}.
    // Equal indexes keep the order they were given in.
    std::stable_sort(order.begin(), order.end(),
                     [&change](qsizetype a, qsizetype b) { return change.indexes[a] < change.indexes[b]; });
    auto reorder = [&order](auto &list) {
        // A list without one value per index, such as the empty oldValues of an insertion, is left
        // as it is: reading it by position could run past its end.
        if (list.size() != qsizetype(order.size()))
            return;
        auto original = list;
        for (size_t i = 0; i < order.size(); ++i)
            list[qsizetype(i)] = original[order[i]];
    };
    reorder(change.oldValues);
    reorder(change.newValues);
    reorder(change.indexes);
}

ZEPObservedChange toManyChange(const QString &key, ZEPObservedChange::Kind kind, const ZEPIndexes &indexes,
                               const QVariantList &oldValues, const QVariantList &newValues)
{
    ZEPObservedChange change;
    change.key = key;
    change.kind = kind;
    change.indexes = indexes;
    change.oldValues = oldValues;
    change.newValues = newValues;
    sortByIndex(change);
    return change;
}

} // namespace

ZEPObservable::ZEPObservable() : observers_(std::make_shared<Observers>()) {}

ZEPObservable::~ZEPObservable() = default;

// Starts from the default constructor so that the copy gets an empty list of its own. Sharing the
// pointer would let the original's observers hear the copy's changes.
ZEPObservable::ZEPObservable(const ZEPObservable &other) : ZEPObservable()
{
    mainThreadOnly_ = other.mainThreadOnly_;
}

// NOLINTNEXTLINE(bugprone-unhandled-self-assignment): it copies no observers, so assigning itself changes nothing
ZEPObservable &ZEPObservable::operator=(const ZEPObservable &) noexcept
{
    // The target also keeps its own mainThreadOnly_, which copy construction takes over.
    return *this;
}

ZEPObservationToken ZEPObservable::addObserver(const QString &key, Callback callback)
{
    return observers_->add(Filter{key}, std::move(callback));
}

ZEPObservation ZEPObservable::observe(const QString &key, Callback callback) const
{
    return Observers::observe(observers_, Filter{key}, std::move(callback));
}

void ZEPObservable::removeObserver(ZEPObservationToken token)
{
    observers_->removeObserver(token);
}

void ZEPObservable::didChangeValue(const QString &key, const QVariant &oldValue, const QVariant &newValue) const
{
    // The kind keeps its default, Setting, and the lists stay empty.
    ZEPObservedChange change;
    change.key = key;
    change.oldValue = oldValue;
    change.newValue = newValue;
    deliver(std::move(change));
}

void ZEPObservable::didInsert(const QString &key, const ZEPIndexes &indexes, const QVariantList &newValues) const
{
    deliver(toManyChange(key, ZEPObservedChange::Kind::Insertion, indexes, {}, newValues));
}

void ZEPObservable::didRemove(const QString &key, const ZEPIndexes &indexes, const QVariantList &oldValues) const
{
    deliver(toManyChange(key, ZEPObservedChange::Kind::Removal, indexes, oldValues, {}));
}

void ZEPObservable::didReplace(const QString &key, const ZEPIndexes &indexes, const QVariantList &oldValues,
                               const QVariantList &newValues) const
{
    deliver(toManyChange(key, ZEPObservedChange::Kind::Replacement, indexes, oldValues, newValues));
}

void ZEPObservable::deliver(ZEPObservedChange change) const
{
    if (mainThreadOnly_)
        ZEPThreadRules::expectMainThread();
    else
        ZEPThreadRules::expectNotRenderThread();
    change.object = this;
    // The list stays alive through the delivery even if an observer
    // destroys this model.
    const std::shared_ptr<Observers> observers = observers_;
    // The filter test runs while the list's mutex is held, so it must not call back into the list;
    // the callbacks run after the release.
    observers->deliver(change, [&change](const Filter &filter) { return filter.key == change.key; });
}
