// The framework's to-many lists (a processor's automations, the
// conductor's landmarks, a command group's items) announce every insertion
// and removal with its indexes and the elements themselves.

#include "foundation/ZEPObservable.h"
#include "graph/ZEPAudioAutomation.h"
#include "graph/ZEPConductorAudioProcessor.h"
#include "graph/ZEPConductorLandmark.h"
#include "support/TestProcessors.h"
#include "ui/ZEPCommand.h"
#include "ui/ZEPCommandGroup.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// One list under test: its model and key, and how to insert a new element
// (handing back its address), remove one, and read an announced element.
struct AnnouncingList
{
    std::shared_ptr<ZEPObservable> model;
    QString key;
    std::function<const void *(quint64 index)> insert;
    std::function<void(quint64 index)> remove;
    std::function<const void *(const QVariant &announced)> element;
};

template <class Element>
const void *announcedPointer(const QVariant &announced)
{
    return announced.value<std::shared_ptr<Element>>().get();
}

AnnouncingList processorAutomations()
{
    auto processor = ZEPAudioProcessor::make<TestGainProcessor>();
    return {processor, ZEPAudioProcessor::Key::automations,
            [processor = processor.get()](quint64 index) {
                auto automation = ZEPAudioAutomation::automationWithClassName({});
                processor->insertAutomations({automation}, {index});
                return static_cast<const void *>(automation.get());
            },
            [processor = processor.get()](quint64 index) { processor->removeAutomationsAtIndexes({index}); },
            announcedPointer<ZEPAudioAutomation>};
}

AnnouncingList conductorLandmarks()
{
    auto conductor = ZEPAudioProcessor::make<ZEPConductorAudioProcessor>();
    return {conductor, ZEPConductorAudioProcessor::Key::landmarks,
            [conductor = conductor.get()](quint64 index) {
                auto landmark = ZEPConductorLandmark::landmark();
                conductor->insertObjectInLandmarksAtIndex(landmark, index);
                return static_cast<const void *>(landmark.get());
            },
            [conductor = conductor.get()](quint64 index) { conductor->removeObjectFromLandmarksAtIndex(index); },
            announcedPointer<ZEPConductorLandmark>};
}

AnnouncingList commandGroupItems()
{
    std::shared_ptr<ZEPCommandGroup> group = ZEPCommandGroup::group();
    return {group, ZEPCommandGroup::Key::items,
            [group = group.get()](quint64 index) {
                auto command = ZEPCommand::command();
                const ZEPCommand *inserted = command.get();
                group->insertObject(ZEPCommandItem(std::move(command)), qsizetype(index));
                return static_cast<const void *>(inserted);
            },
            [group = group.get()](quint64 index) { (void)group->removeObjectFromItemsAtIndex(qsizetype(index)); },
            [](const QVariant &announced) -> const void * {
                const auto item = announced.value<std::shared_ptr<ZEPCommandItem>>();
                return item ? item->command() : nullptr;
            }};
}

} // namespace

TEST(ZEPListAnnouncements, InsertionsAndRemovalsCarryIndexesAndElements)
{
    const struct
    {
        const char *name;
        AnnouncingList (*make)();
    } lists[] = {
        {"automations", processorAutomations},
        {"landmarks", conductorLandmarks},
        {"command items", commandGroupItems},
    };
    for (const auto &row : lists) {
        SCOPED_TRACE(row.name);
        AnnouncingList list = row.make();
        std::vector<ZEPObservedChange> changes;
        const ZEPObservation observation =
            list.model->observe(list.key, [&changes](const ZEPObservedChange &change) { changes.push_back(change); });

        const void *first = list.insert(0);
        const void *second = list.insert(0); // first moves to 1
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
            EXPECT_EQ(list.element(values.front()), expected[i].element) << i;
        }
    }
}
