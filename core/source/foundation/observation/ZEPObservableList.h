#pragma once

#include "foundation/observation/ZEPListIndexes.h"
#include "foundation/observation/ZEPObservable.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

/*
    A model's indexed to-many list of shared objects (a meter's traces, a
    level meter's bars, the delegate's meters) that announces every change
    through its model under its key: insertions with the positions after
    the insertion, removals with the positions before it, replacements in
    place, each with the objects concerned (ZEPListIndexes holds the index
    rules).

    Changes go through the list only. A list that another thread reads
    under a lock is changed with that lock passed in: the change happens
    while it is held, the announcement after it is released, and removed
    objects are released outside it too. A change the rules refuse changes
    nothing and announces nothing.

    Not thread-safe by itself: one thread (the main thread) changes it.
*/
template <class Object>
class ZEPObservableList
{
public:
    using Element = std::shared_ptr<Object>;
    using Elements = std::vector<Element>;

    ZEPObservableList(const ZEPObservable &model, QString key) : model_(model), key_(std::move(key)) {}
    ZEPObservableList(const ZEPObservableList &) = delete;
    ZEPObservableList &operator=(const ZEPObservableList &) = delete;

    const Elements &elements() const noexcept { return elements_; }
    quint64 count() const noexcept { return elements_.size(); }
    bool empty() const noexcept { return elements_.empty(); }
    auto begin() const noexcept { return elements_.begin(); }
    auto end() const noexcept { return elements_.end(); }

    // The element at the index; null beyond the end.
    Element at(quint64 index) const { return index < elements_.size() ? elements_[index] : nullptr; }

    // The elements at the indexes that lie within the list.
    Elements atIndexes(const QList<quint64> &indexes) const
    {
        Elements found;
        for (quint64 index : indexes)
            if (index < elements_.size())
                found.push_back(elements_[index]);
        return found;
    }

    // -1 when absent.
    qint64 indexOf(const Object *object) const noexcept
    {
        const auto it = std::find_if(elements_.begin(), elements_.end(),
                                     [object](const Element &element) { return element.get() == object; });
        return it == elements_.end() ? -1 : qint64(it - elements_.begin());
    }

    // True when the elements, none of them null, can go one to each index.
    bool canInsert(const Elements &elements, const QList<quint64> &indexes) const
    {
        return !elements.empty() && quint64(indexes.size()) == elements.size()
               && std::none_of(elements.begin(), elements.end(), [](const Element &element) { return !element; })
               && ZEPListIndexes::canInsertAt(indexes, elements_.size());
    }

    // Inserts the elements at the ascending positions after the insertion
    // and announces it; false when canInsert refuses.
    bool insert(const Elements &elements, const QList<quint64> &indexes)
    {
        NoLock none;
        return insert(elements, indexes, none);
    }

    template <class Lock>
    bool insert(const Elements &elements, const QList<quint64> &indexes, Lock &lock)
    {
        if (!canInsert(elements, indexes))
            return false;
        QVariantList inserted;
        for (const Element &element : elements)
            inserted.append(QVariant::fromValue(element));
        {
            std::lock_guard guard(lock);
            for (qsizetype i = 0; i < indexes.size(); ++i)
                elements_.insert(elements_.begin() + qsizetype(indexes[i]), elements[std::size_t(i)]);
        }
        model_.didInsert(key_, ZEPIndexes(indexes.begin(), indexes.end()), inserted);
        return true;
    }

    // Removes the elements at the positions (any order, repeats allowed)
    // and announces it; hands them back. Nothing when an index lies beyond
    // the end.
    Elements remove(const QList<quint64> &indexes)
    {
        NoLock none;
        return remove(indexes, none);
    }

    template <class Lock>
    Elements remove(const QList<quint64> &indexes, Lock &lock)
    {
        const QList<quint64> sorted = ZEPListIndexes::removalIndexes(indexes, elements_.size());
        if (sorted.isEmpty())
            return {};
        Elements removed = atIndexes(sorted);
        QVariantList removedValues;
        for (const Element &element : removed)
            removedValues.append(QVariant::fromValue(element));
        {
            std::lock_guard guard(lock);
            for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
                elements_.erase(elements_.begin() + qsizetype(*it));
        }
        model_.didRemove(key_, ZEPIndexes(sorted.begin(), sorted.end()), removedValues);
        return removed;
    }

    Elements removeAll() { return remove(ZEPListIndexes::allIndexes(count())); }

    template <class Lock>
    Elements removeAll(Lock &lock)
    {
        return remove(ZEPListIndexes::allIndexes(count()), lock);
    }

    // Puts each element in place of the one at its index and announces a
    // replacement; false (nothing changed) unless there is one non-null
    // element for each index, every index within the list and none twice.
    template <class Lock>
    bool replace(const QList<quint64> &indexes, const Elements &elements, Lock &lock)
    {
        if (elements.empty() || quint64(indexes.size()) != elements.size()
            || std::any_of(elements.begin(), elements.end(), [](const Element &element) { return !element; })
            || ZEPListIndexes::removalIndexes(indexes, elements_.size()).size() != indexes.size())
            return false;
        QVariantList oldValues, newValues;
        Elements old = atIndexes(indexes);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            oldValues.append(QVariant::fromValue(old[i]));
            newValues.append(QVariant::fromValue(elements[i]));
        }
        {
            std::lock_guard guard(lock);
            for (qsizetype i = 0; i < indexes.size(); ++i)
                elements_[indexes[i]] = elements[std::size_t(i)];
        }
        model_.didReplace(key_, ZEPIndexes(indexes.begin(), indexes.end()), oldValues, newValues);
        return true;
    }

    bool replace(const QList<quint64> &indexes, const Elements &elements)
    {
        NoLock none;
        return replace(indexes, elements, none);
    }

    // Puts the elements in place of the list's without announcing, for a
    // model being made or reading its stored state.
    template <class Lock>
    void assignWithoutAnnouncing(Elements elements, Lock &lock)
    {
        {
            std::lock_guard guard(lock);
            elements_.swap(elements);
        }
        // `elements` now holds the old ones, released outside the lock.
    }

    void assignWithoutAnnouncing(Elements elements)
    {
        NoLock none;
        assignWithoutAnnouncing(std::move(elements), none);
    }

    // Reorders the elements, equal ones keeping their order, without
    // announcing: for a list kept sorted by a value of its elements, whose
    // change the elements announce themselves.
    template <class Less>
    void stableSortWithoutAnnouncing(Less less)
    {
        std::stable_sort(elements_.begin(), elements_.end(), less);
    }

    // Empties the list without announcing, for a model being made or
    // destroyed.
    void clearWithoutAnnouncing()
    {
        NoLock none;
        clearWithoutAnnouncing(none);
    }

    template <class Lock>
    void clearWithoutAnnouncing(Lock &lock)
    {
        Elements released;
        std::lock_guard guard(lock);
        released.swap(elements_);
    }

private:
    struct NoLock
    {
        void lock() noexcept {}
        void unlock() noexcept {}
    };

    const ZEPObservable &model_;
    const QString key_;
    Elements elements_;
};
