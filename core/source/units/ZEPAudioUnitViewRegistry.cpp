/*
 * Keeps one process-wide map from a unit's class to its view factory, guarded by a mutex.
 */
#include "units/ZEPAudioUnitViewRegistry.h"

#include "units/ZEPAudioComponentInstance.h"

#include <map>
#include <mutex>

namespace {

struct Views
{
    std::mutex lock;
    std::map<std::type_index, ZEPAudioUnitViewFactory> factories;
};

// Built on first use, so registrations made by other files' static initialisers find it whatever
// their order.
Views &views()
{
    static Views registered;
    return registered;
}

} // namespace

void ZEPAudioUnitViewRegistry::add(std::type_index unitClass, ZEPAudioUnitViewFactory factory)
{
    Views &registered = views();
    const std::lock_guard guard(registered.lock);
    registered.factories.insert_or_assign(unitClass, factory);
}

ZEPAudioUnitViewFactory ZEPAudioUnitViewRegistry::factory(const ZEPAudioComponentInstance &unit)
{
    Views &registered = views();
    const std::lock_guard guard(registered.lock);
    // typeid gives the object's own class; a subclass needs its own registration.
    const auto found = registered.factories.find(std::type_index(typeid(unit)));
    return found == registered.factories.end() ? ZEPAudioUnitViewFactory{} : found->second;
}
