// The framework's to-many lists (a processor's automations, the
// conductor's landmarks, a command group's items) announce every insertion
// and removal with its indexes and the elements themselves.

#include "foundation/observation/ZEPObservable.h"
#include "graph/ZEPAudioAutomation.h"
#include "graph/ZEPConductorAudioProcessor.h"
#include "graph/ZEPConductorLandmark.h"
#include "support/ListAnnouncements.h"
#include "support/TestProcessors.h"
#include "ui/commands/ZEPCommand.h"
#include "ui/commands/ZEPCommandGroup.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

AnnouncingList processorAutomations()
{
    auto processor = ZEPAudioProcessor::make<TestGainProcessor>();
    // The shared pointer is copied into the result and keeps the processor alive; the functions
    // beside it hold plain pointers and are valid as long as that result exists.
    return {processor, ZEPAudioProcessor::Key::automations,
            [processor = processor.get()](quint64 index) {
                auto automation = ZEPAudioAutomation::automationWithClassName({});
                processor->insertAutomations({automation}, {index});
                // The local shared pointer ends here, so the address stays good through the
                // processor's list. It serves to recognise the element in the announcement.
                return static_cast<const void *>(automation.get());
            },
            [processor = processor.get()](quint64 index) { processor->removeAutomationsAtIndexes({index}); },
            announcedAddress<ZEPAudioAutomation>};
}

AnnouncingList conductorLandmarks()
{
    auto conductor = ZEPAudioProcessor::make<ZEPConductorAudioProcessor>();
    return {conductor, ZEPConductorAudioProcessor::Key::landmarks,
            [conductor = conductor.get()](quint64 index) {
                auto landmark = ZEPConductorLandmark::landmark();
                // Inserts one landmark through the single-index method, whereas the automations
                // above go through the method that takes several elements and indexes.
                conductor->insertObjectInLandmarksAtIndex(landmark, index);
                return static_cast<const void *>(landmark.get());
            },
            [conductor = conductor.get()](quint64 index) { conductor->removeObjectFromLandmarksAtIndex(index); },
            announcedAddress<ZEPConductorLandmark>};
}

AnnouncingList commandGroupItems()
{
    std::shared_ptr<ZEPCommandGroup> group = ZEPCommandGroup::group();
    return {group, ZEPCommandGroup::Key::items,
            [group = group.get()](quint64 index) {
                auto command = ZEPCommand::command();
                // Taken before the move below, which leaves the local pointer empty.
                const ZEPCommand *inserted = command.get();
                group->insertObject(ZEPCommandItem(std::move(command)), qsizetype(index));
                return static_cast<const void *>(inserted);
            },
            [group = group.get()](quint64 index) { group->removeObjectFromItemsAtIndex(qsizetype(index)); },
            [](const QVariant &announced) -> const void * {
                // The group announces items that wrap a command, so the command inside is compared
                // with the inserted address. A value of another type gives a null item and thus a
                // null address, which cannot match.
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
        // A function and not a finished list, so each owner is made when its row's turn comes.
        AnnouncingList (*make)();
    } lists[] = {
        {"automations", processorAutomations},
        {"landmarks", conductorLandmarks},
        {"command items", commandGroupItems},
    };
    for (const auto &row : lists) {
        // Adds the row's name to failures reported from inside the shared check.
        SCOPED_TRACE(row.name);
        expectListAnnouncesIndexesAndElements(row.make());
    }
}
