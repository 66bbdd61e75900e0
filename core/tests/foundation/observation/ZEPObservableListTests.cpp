/*
 * Checks a list of shared elements that reports each accepted insertion, removal and replacement
 * through the observable object that owns it. An edit passes from the list to the owner's
 * observers under the list's key, with its indexes in ascending order and the elements paired to
 * them. Edits may be given the owner's mutex, which must be free again when observers are called.
 * A refused edit leaves the list as it was and reports nothing.
 */
#include "foundation/observation/ZEPObservableList.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using Kind = ZEPObservedChange::Kind;

struct Item
{
    int number;
};
using Items = ZEPObservableList<Item>::Elements;

const QString itemsKey = QStringLiteral("items");

// A model owning one list, and a lock that tells whether it is held.
struct Owner : ZEPObservable
{
    // The list is bound to its owner and key here. The ZEPObservable base is already constructed
    // at this point, since bases come before members.
    ZEPObservableList<Item> items{*this, itemsKey};
    std::mutex lock;

    std::vector<int> numbers() const
    {
        std::vector<int> result;
        for (const auto &item : items)
            result.push_back(item->number);
        return result;
    }
};

Items make(std::initializer_list<int> numbers)
{
    Items items;
    for (int number : numbers)
        items.push_back(std::make_shared<Item>(Item{number}));
    return items;
}

std::vector<int> numbersOf(const QVariantList &values)
{
    std::vector<int> numbers;
    // Each value must hold a std::shared_ptr<Item>. For any other type QVariant gives a null
    // pointer, which this line would then dereference.
    for (const QVariant &value : values)
        numbers.push_back(value.value<std::shared_ptr<Item>>()->number);
    return numbers;
}

// Every change of the key, with whether the owner's lock was free then.
struct Recorder
{
    std::vector<ZEPObservedChange> changes;
    std::vector<bool> lockWasFree;
    // Declared last so that it is destroyed first, ending the registration while the vectors its
    // callback fills still exist.
    ZEPObservation observation;

    explicit Recorder(Owner &owner)
    {
        // The callback keeps this recorder's address, so a Recorder must stay where it was built.
        observation = owner.observe(itemsKey, [this, &owner](const ZEPObservedChange &change) {
            changes.push_back(change);
            const bool free = owner.lock.try_lock();
            // A lock taken by the probe is given back at once, because later edits lock the same
            // mutex.
            if (free)
                owner.lock.unlock();
            lockWasFree.push_back(free);
        });
    }
};

TEST(ZEPObservableListTest, ChangesAnnounceTheirIndexesAndElementsAfterReleasingTheLock)
{
    Owner owner;
    Recorder recorder(owner);

    ASSERT_TRUE(owner.items.insert(make({1, 2, 3}), {0, 1, 2}, owner.lock));
    // Insertion indexes are positions in the finished list: 1,2,3 with 9 at 1 and 8 at 4 becomes
    // 1,9,2,3,8.
    ASSERT_TRUE(owner.items.insert(make({9, 8}), {1, 4}));
    EXPECT_EQ(owner.numbers(), (std::vector<int>{1, 9, 2, 3, 8}));
    // Removal indexes refer to the list before the edit, in any order, and a repeat counts once: 3
    // and 1 take out the elements 3 and 9, leaving 1,2,8.
    const Items removed = owner.items.remove({3, 1, 3}, owner.lock);
    EXPECT_EQ(owner.numbers(), (std::vector<int>{1, 2, 8}));
    // Elements pair with indexes as given, so 7 goes to index 2 and 6 to index 0. The report is
    // sorted to {0, 2} with new values 6,7.
    ASSERT_TRUE(owner.items.replace({2, 0}, make({7, 6}), owner.lock));
    EXPECT_EQ(owner.numbers(), (std::vector<int>{6, 2, 7}));

    struct Expected
    {
        Kind kind;
        ZEPIndexes indexes;
        std::vector<int> oldNumbers, newNumbers;
    };
    const std::vector<Expected> expected = {
        {Kind::Insertion, {0, 1, 2}, {}, {1, 2, 3}},
        {Kind::Insertion, {1, 4}, {}, {9, 8}},
        {Kind::Removal, {1, 3}, {9, 3}, {}},
        {Kind::Replacement, {0, 2}, {1, 8}, {6, 7}},
    };
    ASSERT_EQ(recorder.changes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const ZEPObservedChange &change = recorder.changes[i];
        EXPECT_EQ(change.object, &owner);
        EXPECT_EQ(change.key, itemsKey);
        EXPECT_EQ(change.kind, expected[i].kind);
        EXPECT_EQ(change.indexes, expected[i].indexes);
        EXPECT_EQ(numbersOf(change.oldValues), expected[i].oldNumbers);
        EXPECT_EQ(numbersOf(change.newValues), expected[i].newNumbers);
        EXPECT_TRUE(recorder.lockWasFree[i]);
    }
    EXPECT_EQ(removed.size(), 2u);
}

TEST(ZEPObservableListTest, RefusedChangesChangeAndAnnounceNothing)
{
    Owner owner;
    // Filled before the recorder exists, so that its list of changes must stay empty to the end.
    ASSERT_TRUE(owner.items.insert(make({1, 2}), {0, 1}));
    Recorder recorder(owner);

    struct Case
    {
        const char *why;
        // Gives true if the edit was accepted. Removal returns the removed elements instead of a
        // bool, so its rows test whether that list is non-empty.
        std::function<bool()> change;
    };
    const std::vector<Case> cases = {
        {"no elements", [&] { return owner.items.insert({}, {}); }},
        {"more indexes than elements",
         [&] {
             return owner.items.insert(make({5}), {0, 1});
         }},
        {"a null element", [&] { return owner.items.insert({nullptr}, {0}); }},
        {"an index beyond the end", [&] { return owner.items.insert(make({5}), {3}); }},
        {"descending indexes",
         [&] {
             // Insertion insists on ascending indexes, unlike removal and replacement, which sort
             // them.
             return owner.items.insert(make({5, 6}), {1, 0});
         }},
        {"a removal beyond the end",
         [&] {
             // Index 0 is valid and 2 is not. The whole request is refused, so element 0 stays
             // too.
             return !owner.items.remove({0, 2}).empty();
         }},
        {"no removal indexes", [&] { return !owner.items.remove({}).empty(); }},
        {"a replacement beyond the end", [&] { return owner.items.replace({2}, make({5})); }},
        {"a replacement index twice",
         [&] {
             // A repeated index would leave two elements for one place, so it is refused here,
             // although removal accepts repeats.
             return owner.items.replace({0, 0}, make({5, 6}));
         }},
        {"a null replacement", [&] { return owner.items.replace({0}, {nullptr}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(c.change());
        EXPECT_EQ(owner.numbers(), (std::vector<int>{1, 2}));
    }
    EXPECT_TRUE(recorder.changes.empty());
}

TEST(ZEPObservableListTest, LookUpsAnswerNothingOutsideTheList)
{
    Owner owner;
    const Items items = make({4, 5});
    ASSERT_TRUE(owner.items.insert(items, {0, 1}));
    EXPECT_EQ(owner.items.at(1), items[1]);
    EXPECT_EQ(owner.items.at(2), nullptr);
    // Results follow the order asked for, and the unknown index 7 is skipped without leaving a
    // null in its place.
    EXPECT_EQ(owner.items.atIndexes({1, 7, 0}), (Items{items[1], items[0]}));
    EXPECT_EQ(owner.items.indexOf(items[1].get()), 1);
    // Holds the same number as the first element but is another object: indexOf() compares
    // addresses, not contents.
    const Item stranger{4};
    EXPECT_EQ(owner.items.indexOf(&stranger), -1);

    Recorder recorder(owner);
    owner.items.clearWithoutAnnouncing(owner.lock);
    EXPECT_TRUE(owner.items.empty());
    EXPECT_TRUE(recorder.changes.empty());
}

} // namespace
