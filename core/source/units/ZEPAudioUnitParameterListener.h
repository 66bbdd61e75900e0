#pragma once

#include "units/ZEPAudioUnitTypes.h"

class ZEPAudioComponentInstance;

// One parameter of one unit, as listeners name it.
struct ZEPAudioUnitParameter
{
    ZEPAudioComponentInstance *mAudioUnit = nullptr;
    ZEPAudioUnitParameterID mParameterID = 0;
    ZEPAudioUnitScope mScope = 0;
    ZEPAudioUnitElement mElement = 0;
};

/*
    Hears parameter changes of audio units. A unit only counts a change
    (allocation-free, so parameters may be set on the render thread); one
    process-wide notification thread wakes, finds the changed parameters
    and calls each listener's callback there, once per change it saw
    (quick successive changes may arrive as one, with the latest value).

        ZEPAudioUnitParameterListener listener(&callback, this);
        listener.addParameter(this, {unit, 0, ZEPAudioUnit::GlobalScope, 0});

    The callback runs on the notification thread; it may add and remove
    parameters and destroy other listeners. Destroying a listener (or a
    unit) removes its registrations and waits for a callback in progress.
    Other operations: any thread but the render thread (they lock).
*/
class ZEPAudioUnitParameterListener
{
public:
    using Callback = void (*)(void *userData, void *object, const ZEPAudioUnitParameter &parameter, float value);

    ZEPAudioUnitParameterListener(Callback callback, void *userData);
    ~ZEPAudioUnitParameterListener();
    ZEPAudioUnitParameterListener(const ZEPAudioUnitParameterListener &) = delete;
    ZEPAudioUnitParameterListener &operator=(const ZEPAudioUnitParameterListener &) = delete;

    // `object` is handed back to the callback for this parameter.
    void addParameter(void *object, const ZEPAudioUnitParameter &parameter);

    // Called by units after a change: wakes the notification thread.
    // Lock-free and allocation-free.
    static void parameterChanged() noexcept;
    // Called by a unit that goes away: drops every registration of it.
    static void forgetUnit(const ZEPAudioComponentInstance *unit);

private:
    friend class ZEPAudioUnitParameterNotifier;
    Callback callback_;
    void *userData_;
};
