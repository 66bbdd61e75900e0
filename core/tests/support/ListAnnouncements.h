#pragma once

#include "foundation/observation/ZEPObservable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

/*
    One to-many list under test, as the table of a model's lists gives it:
    its model and key, and how to insert a new element at an index (handing
    back the element's address), remove the one at an index, and read the
    address from an announced element.
*/
struct AnnouncingList
{
    std::shared_ptr<ZEPObservable> model;
    QString key;
    std::function<const void *(quint64 index)> insert;
    std::function<void(quint64 index)> remove;
    std::function<const void *(const QVariant &announced)> element;
};

// The address an announcement holds as std::shared_ptr<Element>.
template <class Element>
const void *announcedAddress(const QVariant &announced)
{
    return announced.value<std::shared_ptr<Element>>().get();
}

// Inserts at 0 twice and removes at 1, and expects three announcements,
// each with its one index and the element concerned.
inline void expectListAnnouncesIndexesAndElements(const AnnouncingList &list)
{
    std::vector<ZEPObservedChange> changes;
    const ZEPObservation observation =
        list.model->observe(list.key, [&changes](const ZEPObservedChange &change) { changes.push_back(change); });

    const void *first = list.insert(0);
    const void *second = list.insert(0); // the first moves to 1
    list.remove(1);

    ASSERT_EQ(changes.size(), 3u);
    const struct
    {
        ZEPObservedChange::Kind kind;
        qsizetype index;
        const void *element;
    } expected[] = {
        {ZEPObservedChange::Kind::Insertion, 0, first},
        {ZEPObservedChange::Kind::Insertion, 0, second},
        {ZEPObservedChange::Kind::Removal, 1, first},
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const ZEPObservedChange &change = changes[i];
        const QVariantList &values =
            change.kind == ZEPObservedChange::Kind::Removal ? change.oldValues : change.newValues;
        EXPECT_EQ(change.kind, expected[i].kind) << i;
        EXPECT_EQ(change.indexes, ZEPIndexes{expected[i].index}) << i;
        ASSERT_EQ(values.size(), 1) << i;
        EXPECT_NE(expected[i].element, nullptr) << i;
        EXPECT_EQ(list.element(values.front()), expected[i].element) << i;
    }
}
