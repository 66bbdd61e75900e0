/*
 * Keeps the process-wide list of audio components and makes instances from them. Components are
 * added with a factory, found by stepping through the list with a description, and then asked for
 * an instance. One mutex guards adding and searching, and entries are not removed, so the pointers
 * handed out stay good while the list lives.
 */
#include "units/ZEPAudioComponent.h"

#include "units/ZEPAudioComponentInstance.h"

#include <deque>
#include <mutex>

namespace {

struct ComponentList
{
    std::mutex lock;
    // A deque keeps every component's address while others are added.
    std::deque<ZEPAudioComponent> components;
};

ComponentList &componentList()
{
    // Built on first use, so a component can be added during static initialisation in any order.
    static ComponentList list;
    return list;
}

bool fieldMatches(quint32 wanted, quint32 actual) noexcept
{
    // Zero in the wanted description is a wildcard.
    return wanted == 0 || wanted == actual;
}

} // namespace

ZEPAudioComponent::ZEPAudioComponent(const ZEPAudioComponentDescription &description, const QString &name,
                                     const QString &manufacturerName, Factory factory)
    : description_(description), name_(name), manufacturerName_(manufacturerName), factory_(factory)
{
}

const ZEPAudioComponent *ZEPAudioComponent::add(const ZEPAudioComponentDescription &description, const QString &name,
                                                const QString &manufacturerName, Factory factory)
{
    ComponentList &list = componentList();
    std::lock_guard guard(list.lock);
    return &list.components.emplace_back(description, name, manufacturerName, factory);
}

const ZEPAudioComponent *ZEPAudioComponent::findNext(const ZEPAudioComponent *previous,
                                                     const ZEPAudioComponentDescription &description)
{
    ComponentList &list = componentList();
    std::lock_guard guard(list.lock);
    // A null previous starts at the front. Otherwise entries are skipped up to and including
    // previous, so feeding each result back in visits the matches in the order added; a previous
    // not in the list finds nothing.
    bool passedPrevious = previous == nullptr;
    for (const ZEPAudioComponent &component : list.components) {
        if (!passedPrevious) {
            passedPrevious = &component == previous;
            continue;
        }
        if (component.matches(description))
            return &component;
    }
    return nullptr;
}

bool ZEPAudioComponent::matches(const ZEPAudioComponentDescription &wanted) const noexcept
{
    // Only flags inside the wanted mask count: with mask 3 and wanted flags 1, a component with
    // flags 5 matches and one with 3 does not. A zero mask accepts any flags.
    return fieldMatches(wanted.componentType, description_.componentType)
           && fieldMatches(wanted.componentSubType, description_.componentSubType)
           && fieldMatches(wanted.componentManufacturer, description_.componentManufacturer)
           && (description_.componentFlags & wanted.componentFlagsMask)
                  == (wanted.componentFlags & wanted.componentFlagsMask);
}

ZEPAudioUnitStatus ZEPAudioComponent::instanceNew(std::unique_ptr<ZEPAudioComponentInstance> &instance) const
{
    // The caller's pointer is replaced even on failure, when it becomes null.
    instance = factory_ ? factory_(*this) : nullptr;
    return instance ? ZEPAudioUnit::NoError : ZEPAudioUnit::FailedInitialization;
}
