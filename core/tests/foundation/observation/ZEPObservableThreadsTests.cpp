/*
 * Checks the observation base class that models derive from. A setter stores its value, releases
 * its lock and then calls that key's observers on the same thread, so results can be read as soon
 * as the setter returns. Observers may change the registrations, or even destroy the model, while
 * a change is being delivered. Registrations are ended by token, by a ZEPObservation handle, or in
 * groups by a ZEPObservations holder, and both handle and holder may outlive the model.
 */
#include "foundation/observation/ZEPObservable.h"
#include "foundation/observation/ZEPObservations.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Kind = ZEPObservedChange::Kind;

const QString metersKey = QStringLiteral("meters");
const QString nameKey = QStringLiteral("name");

// A model with one value and one to-many list, announcing as models do:
// change under its lock, announce after releasing it.
class Model : public ZEPObservable
{
public:
    // Passing the mutex lets the helper hold it for the store and release it before observers run.
    void setName(const QString &name) { setAndAnnounce(name_, name, nameKey, mutex_); }

    QString name() const
    {
        // std::mutex is not recursive. An observer that calls name() from within setName() relies
        // on the setter having let go of this lock.
        std::lock_guard lock(mutex_);
        return name_;
    }

private:
    mutable std::mutex mutex_;
    QString name_;
};

// Collects what one observer hears.
struct HeardChanges
{
    std::vector<ZEPObservedChange> changes;
    ZEPObservable::Callback callback()
    {
        // The callback keeps a pointer to this object, which must therefore stay in place for as
        // long as changes can be delivered to it.
        return [this](const ZEPObservedChange &change) { changes.push_back(change); };
    }
};

TEST(ZEPObservableTest, SettingCarriesKeyObjectAndBothValuesToThatKeysObserversOnly)
{
    Model model;
    HeardChanges names, meters;
    model.addObserver(nameKey, names.callback());
    model.addObserver(metersKey, meters.callback());

    model.setName(QStringLiteral("Left"));
    model.setName(QStringLiteral("Right"));

    ASSERT_EQ(names.changes.size(), 2u);
    // The second change is the telling one, since its old value must be what the first call
    // stored.
    const ZEPObservedChange &second = names.changes[1];
    EXPECT_EQ(second.object, &model);
    EXPECT_EQ(second.key, nameKey);
    EXPECT_EQ(second.kind, Kind::Setting);
    EXPECT_EQ(second.oldValue.toString(), QStringLiteral("Left"));
    EXPECT_EQ(second.newValue.toString(), QStringLiteral("Right"));
    EXPECT_TRUE(meters.changes.empty());
}

TEST(ZEPObservableTest, ObserverMayReadTheModelBackBecauseItsLockIsReleased)
{
    Model model;
    QString seen;
    model.addObserver(nameKey, [&](const ZEPObservedChange &) { seen = model.name(); });
    model.setName(QStringLiteral("Main"));
    EXPECT_EQ(seen, QStringLiteral("Main"));
}

TEST(ZEPObservableTest, ToManyChangesGiveAscendingIndexesWithTheirValues)
{
    struct Case
    {
        const char *why;
        Kind kind;
        ZEPIndexes indexes;
        QVariantList oldValues, newValues;
        ZEPIndexes expectedIndexes;
        QVariantList expectedOld, expectedNew;
    };
    // Indexes are sorted and their values move with them: {4, 0, 2} with e,a,c is delivered as {0,
    // 2, 4} with a,c,e. For a replacement, old and new values both follow the same order. Values
    // may be left out, as in the last row, and the indexes are still sorted.
    const std::vector<Case> cases = {
        {"one insertion", Kind::Insertion, {2}, {}, {"c"}, {2}, {}, {"c"}},
        {"insertion given out of order keeps pairs",
         Kind::Insertion,
         {4, 0, 2},
         {},
         {"e", "a", "c"},
         {0, 2, 4},
         {},
         {"a", "c", "e"}},
        {"removal of sorted indexes", Kind::Removal, {1, 3}, {"b", "d"}, {}, {1, 3}, {"b", "d"}, {}},
        {"removal given out of order", Kind::Removal, {3, 1}, {"d", "b"}, {}, {1, 3}, {"b", "d"}, {}},
        {"replacement pairs old and new",
         Kind::Replacement,
         {5, 2},
         {"old5", "old2"},
         {"new5", "new2"},
         {2, 5},
         {"old2", "old5"},
         {"new2", "new5"}},
        {"removal without values", Kind::Removal, {2, 0}, {}, {}, {0, 2}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Model model;
        HeardChanges recorder;
        model.addObserver(metersKey, recorder.callback());
        switch (c.kind) {
        case Kind::Insertion:
            model.didInsert(metersKey, c.indexes, c.newValues);
            break;
        case Kind::Removal:
            model.didRemove(metersKey, c.indexes, c.oldValues);
            break;
        case Kind::Replacement:
            model.didReplace(metersKey, c.indexes, c.oldValues, c.newValues);
            break;
        // Present only to complete the switch. No row uses it, and one that did would announce
        // nothing and stop at the size check below.
        case Kind::Setting:
            break;
        }
        ASSERT_EQ(recorder.changes.size(), 1u);
        const ZEPObservedChange &change = recorder.changes.front();
        EXPECT_EQ(change.kind, c.kind);
        EXPECT_EQ(change.indexes, c.expectedIndexes);
        EXPECT_EQ(change.oldValues, c.expectedOld);
        EXPECT_EQ(change.newValues, c.expectedNew);
    }
}

TEST(ZEPObservableTest, ObserverRemovingItselfDuringDeliveryIsNotCalledAgain)
{
    Model model;
    int calls = 0;
    // Captured by reference and filled in when addObserver() returns, so the callback finds its
    // own token there once a change arrives.
    ZEPObservationToken token = 0;
    token = model.addObserver(nameKey, [&](const ZEPObservedChange &) {
        ++calls;
        model.removeObserver(token);
    });
    model.setName(QStringLiteral("a"));
    model.setName(QStringLiteral("b"));
    EXPECT_EQ(calls, 1);
}

TEST(ZEPObservableTest, ObserverRemovedByAnEarlierOneDuringDeliveryIsSkipped)
{
    Model model;
    int first = 0, second = 0;
    // Still 0 when the first observer is registered; the second registration below sets it before
    // any change is delivered.
    ZEPObservationToken secondToken = 0;
    model.addObserver(nameKey, [&](const ZEPObservedChange &) {
        ++first;
        model.removeObserver(secondToken);
    });
    // Registered after the observer that removes it, and observers are called in order of
    // registration. Its turn has not come when the removal happens, so it must be passed over even
    // though it was registered when the change began.
    secondToken = model.addObserver(nameKey, [&](const ZEPObservedChange &) { ++second; });
    model.setName(QStringLiteral("a"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(ZEPObservableTest, ObserverAddedDuringDeliveryHearsOnlyLaterChanges)
{
    Model model;
    QStringList heard;
    bool added = false;
    model.addObserver(nameKey, [&](const ZEPObservedChange &) {
        // Returns the old flag and sets it in one step: false on the first change, which registers
        // the inner observer, and true on the second, which returns. Without it each change would
        // add another listener.
        if (std::exchange(added, true))
            return;
        model.addObserver(nameKey, [&](const ZEPObservedChange &change) { heard << change.newValue.toString(); });
    });
    model.setName(QStringLiteral("first"));
    model.setName(QStringLiteral("second"));
    EXPECT_EQ(heard, QStringList{QStringLiteral("second")});
}

TEST(ZEPObservableTest, ObserverMayDestroyTheModelWhileOthersStillWait)
{
    auto model = std::make_unique<Model>();
    int later = 0;
    // Destroys the model in the middle of its own delivery, so the rest of the delivery cannot
    // depend on the model's members. The waiting observer is still called, unlike one taken off
    // with removeObserver(). By then change.object points at a destroyed model and must not be
    // followed.
    model->addObserver(nameKey, [&](const ZEPObservedChange &) { model.reset(); });
    model->addObserver(nameKey, [&](const ZEPObservedChange &) { ++later; });
    model->setName(QStringLiteral("gone"));
    EXPECT_EQ(model, nullptr);
    EXPECT_EQ(later, 1);
}

TEST(ZEPObservableTest, RemovalByTokenRemovesThatRegistrationOnly)
{
    Model model;
    int ownerA = 0, ownerB = 0, anonymous = 0;
    // Both of A's registrations raise the same counter, so it shows which of the two is left after
    // one token is removed.
    const ZEPObservationToken nameOfA = model.addObserver(nameKey, [&](const ZEPObservedChange &) { ++ownerA; });
    const ZEPObservationToken metersOfA = model.addObserver(metersKey, [&](const ZEPObservedChange &) { ++ownerA; });
    model.addObserver(nameKey, [&](const ZEPObservedChange &) { ++ownerB; });
    const ZEPObservationToken token = model.addObserver(nameKey, [&](const ZEPObservedChange &) { ++anonymous; });

    model.removeObserver(nameOfA);
    model.removeObserver(ZEPObservationToken(0)); // an unknown token removes nothing
    model.setName(QStringLiteral("x"));
    model.didInsert(metersKey, {0}, {1});
    EXPECT_EQ(ownerA, 1) << "only the meters observer of A is left";
    EXPECT_EQ(ownerB, 1);
    EXPECT_EQ(anonymous, 1);

    model.removeObserver(metersOfA);
    model.removeObserver(token);
    // Only B still listens to the name and nobody to the meters, so B goes from 1 to 2 while the
    // other counters stay at 1.
    model.setName(QStringLiteral("y"));
    model.didInsert(metersKey, {0}, {1});
    EXPECT_EQ(ownerA, 1);
    EXPECT_EQ(ownerB, 2);
    EXPECT_EQ(anonymous, 1);
}

TEST(ZEPObservableTest, NullCallbackRegistersNothing)
{
    Model model;
    // Token 0 means no registration, which is why it also serves as the starting value of token
    // variables in these tests.
    EXPECT_EQ(model.addObserver(nameKey, nullptr), 0u);
    EXPECT_EQ(model.observe(nameKey, nullptr).token(), 0u);
    // Had an empty callback been stored, delivering this change would try to call it.
    model.setName(QStringLiteral("x"));
}

TEST(ZEPObservableTest, HandleRemovesOnDestructionAndMovesOwnership)
{
    Model model;
    int calls = 0;
    {
        ZEPObservation outer;
        {
            ZEPObservation inner = model.observe(nameKey, [&](const ZEPObservedChange &) { ++calls; });
            // The registration passes to outer. The end of the inner scope then destroys a handle
            // that owns nothing, and the observer must stay registered.
            outer = std::move(inner);
        }
        model.setName(QStringLiteral("kept by the moved-to handle"));
        EXPECT_EQ(calls, 1);
    }
    model.setName(QStringLiteral("handle gone"));
    EXPECT_EQ(calls, 1);
}

TEST(ZEPObservableTest, HandleOutlivingItsModelIsHarmless)
{
    // Declared outside the model's scope so that the model is destroyed first and the handle is
    // left with a registration whose list has gone.
    ZEPObservation observation;
    {
        Model model;
        observation = model.observe(nameKey, [](const ZEPObservedChange &) {});
    }
    observation.reset();
    EXPECT_EQ(observation.token(), 0u);
}

TEST(ZEPObservableTest, CopyStartsWithoutObservers)
{
    // A copyable model: a value and the observation base.
    struct Gain : ZEPObservable
    {
        double value = 0;
    };
    Gain original;
    int calls = 0;
    original.addObserver(nameKey, [&](const ZEPObservedChange &) { ++calls; });
    // Copies the value but not the registrations. Otherwise a change to the copy would call
    // observers who asked only about the original.
    Gain copy = original;
    copy.didChangeValue(nameKey, 0, 1);
    EXPECT_EQ(calls, 0);
    copy = original; // assignment keeps the target's own (empty) list
    copy.didChangeValue(nameKey, 1, 2);
    EXPECT_EQ(calls, 0);
    // Having been copied from twice, the original must still have its own observer.
    original.didChangeValue(nameKey, 0, 1);
    EXPECT_EQ(calls, 1);
}

TEST(ZEPObservableTest, DeliveryRunsOnTheChangingThread)
{
    Model model;
    std::thread::id deliveredOn;
    model.addObserver(nameKey, [&](const ZEPObservedChange &) { deliveredOn = std::this_thread::get_id(); });
    std::thread::id changer;
    std::thread thread([&] {
        changer = std::this_thread::get_id();
        model.setName(QStringLiteral("from a listener thread"));
    });
    thread.join();
    EXPECT_EQ(deliveredOn, changer);
    // The main thread registered the observer, so this shows that delivery does not return to the
    // registering thread.
    EXPECT_NE(deliveredOn, std::this_thread::get_id());
}

// Registration and delivery from several threads at once must neither
// crash nor lose the observer that stays registered throughout.
TEST(ZEPObservableTest, ConcurrentRegistrationAndDelivery)
{
    Model model;
    // Atomic because two threads deliver at the same time and may both be inside this callback.
    std::atomic<int> steady{0};
    model.addObserver(nameKey, [&](const ZEPObservedChange &) { ++steady; });
    constexpr int rounds = 2000;
    std::vector<std::thread> threads;
    threads.reserve(2);
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                // The handle dies at the end of each round, so every round is one registration and
                // one removal while the other threads deliver.
                ZEPObservation churn = model.observe(nameKey, [](const ZEPObservedChange &) {});
            }
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            // Announces without storing anything, so the threads contend only for the list of
            // observers.
            for (int i = 0; i < rounds; ++i)
                model.didChangeValue(nameKey, i, i + 1);
        });
    for (auto &thread : threads)
        thread.join();
    // Two threads with 2000 announcements each must give exactly 4000 calls: one missed or doubled
    // delivery changes the sum.
    EXPECT_EQ(steady.load(), 2 * rounds);
}

// The setter helper's plain, atomic and change-only forms.
class Settings : public ZEPObservable
{
public:
    // No mutex is passed and gain_ is a plain double, so this form suits a value used from one
    // thread.
    void setGain(double gain) { setAndAnnounce(gain_, gain, gainKey); }
    // Compares with the stored value first, and both stores and observers are left alone by a
    // repeat of the same value.
    void setRunning(bool running) { setAndAnnounce(running_, running, runningKey, Announce::ifChanged); }

    double gain() const { return gain_; }
    bool running() const { return running_.load(); }

    static inline const QString gainKey = QStringLiteral("gain");
    static inline const QString runningKey = QStringLiteral("running");

private:
    double gain_ = 0;
    std::atomic<bool> running_{false};
};

TEST(ZEPObservableTest, SetterHelperStoresThenAnnouncesOldAndNewValue)
{
    Settings settings;
    HeardChanges gains, runs;
    // A value that is not set anywhere below, so reading -6 later proves that the observer ran and
    // found the new gain already stored.
    double seenGain = -1;
    settings.addObserver(Settings::gainKey, gains.callback());
    settings.addObserver(Settings::gainKey, [&](const ZEPObservedChange &) { seenGain = settings.gain(); });
    settings.addObserver(Settings::runningKey, runs.callback());

    settings.setGain(-6);
    settings.setGain(-6); // announced again: the plain form announces every call
    settings.setRunning(true);
    settings.setRunning(true); // the change-only form stays silent

    ASSERT_EQ(gains.changes.size(), 2u);
    EXPECT_EQ(gains.changes[0].oldValue, QVariant(0.0));
    EXPECT_EQ(gains.changes[0].newValue, QVariant(-6.0));
    EXPECT_EQ(seenGain, -6);
    // The first call goes from false to true and is announced; the second finds true already
    // there.
    ASSERT_EQ(runs.changes.size(), 1u);
    EXPECT_EQ(runs.changes[0].oldValue, QVariant(false));
    EXPECT_EQ(runs.changes[0].newValue, QVariant(true));
    EXPECT_TRUE(settings.running());
}

TEST(ZEPObservableTest, ObservationsEndPerModelAllAtOnceOrWithTheirHolder)
{
    // Both models are declared outside the holder's block, so they are still alive to be changed
    // after the holder has gone.
    Model left, right;
    int leftCalls = 0, rightCalls = 0;
    {
        ZEPObservations observations;
        // One callback is registered under two keys, so a name change and a meters insertion bring
        // leftCalls to 2.
        observations.observe(left, {nameKey, metersKey}, [&](const ZEPObservedChange &) { ++leftCalls; });
        observations.observe(right, nameKey, [&](const ZEPObservedChange &) { ++rightCalls; });
        left.setName(QStringLiteral("a"));
        left.didInsert(metersKey, {0}, {QStringLiteral("m")});
        right.setName(QStringLiteral("b"));
        EXPECT_EQ(leftCalls, 2);
        EXPECT_EQ(rightCalls, 1);

        // Drops both of the left model's registrations at once and leaves the right one's in
        // place, so only rightCalls rises below.
        observations.forget(left);
        left.setName(QStringLiteral("c"));
        right.setName(QStringLiteral("d"));
        EXPECT_EQ(leftCalls, 2);
        EXPECT_EQ(rightCalls, 2);

        observations.clear();
        right.setName(QStringLiteral("e"));
        EXPECT_EQ(rightCalls, 2);
        EXPECT_TRUE(observations.isEmpty());

        // A cleared holder can be used again. This registration is left in place on purpose, so
        // that the end of the block has one to remove.
        observations.observe(right, nameKey, [&](const ZEPObservedChange &) { ++rightCalls; });
    }
    right.setName(QStringLiteral("holder gone"));
    EXPECT_EQ(rightCalls, 2);
}

TEST(ZEPObservableTest, ObservationsOutlivingTheirModelAreHarmless)
{
    ZEPObservations observations;
    {
        Model model;
        observations.observe(model, nameKey, [](const ZEPObservedChange &) {});
    }
    // The model has already been destroyed here, so clearing must cope with registrations whose
    // model no longer exists.
    observations.clear();
    EXPECT_TRUE(observations.isEmpty());
}

} // namespace
