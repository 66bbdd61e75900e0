#pragma once

#include "units/ZEPAudioUnitTypes.h"

#include <typeindex>

/*
    Where a unit finds its configuration view. Views are widgets, built in
    the editors layer above the units, so a unit never names its view: the
    view's own file registers its factory for the unit's class,

        ZEP_REGISTER_AUDIO_UNIT_VIEW(ZEPNetworkReceiveAudioUnit, ZEPNetworkReceiveView::make)

    and every unit answers the configuration-view property
    (ZEPAudioUnit::ConfigurationViewProperty) with the factory registered
    for its class; a unit whose class has none does not have the property.

    Registration happens while the library loads; look-ups may come from
    any thread but the render thread (they lock).
*/
class ZEPAudioUnitViewRegistry
{
public:
    ZEPAudioUnitViewRegistry() = delete;

    // Registers the view of the units of one class; a second registration
    // for the class replaces the first.
    static void add(std::type_index unitClass, ZEPAudioUnitViewFactory factory);
    // The factory registered for the unit's class; an empty one (no
    // `makeView`) when there is none.
    static ZEPAudioUnitViewFactory factory(const ZEPAudioComponentInstance &unit);
};

#define ZEP_REGISTER_AUDIO_UNIT_VIEW(UnitClass, makeViewFunction)                                                      \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool zepUnitView_##UnitClass = [] {                                                         \
        ZEPAudioUnitViewRegistry::add(typeid(UnitClass), ZEPAudioUnitViewFactory{(makeViewFunction)});                 \
        return true;                                                                                                   \
    }();                                                                                                               \
    }
