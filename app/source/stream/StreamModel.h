#pragma once

#include "foundation/observation/ZEPObservable.h"

#include <memory>
#include <vector>

class ApplicationLists;
class Meter;
class ZEPUserDefaults;

/*
    What the stream follows besides the devices: the user defaults that
    choose its sources and devices, the ordered meters list whose
    processors it chains, and the lists whose bundles it gives their
    channels. The application's delegate is the stream's model; the stream
    never reaches for it otherwise. Main thread.
*/
class StreamModel
{
public:
    using Meters = std::vector<std::shared_ptr<Meter>>;

    virtual ZEPUserDefaults &defaults() const = 0;
    virtual ApplicationLists &lists() const = 0;
    // The meters, in the order their processors are chained.
    virtual const Meters &meters() const = 0;
    // Calls `callback` with every change of the meters list (each one
    // change with the old and new meters) while the handle lives.
    [[nodiscard]] virtual ZEPObservation observeMeters(ZEPObservable::Callback callback) const = 0;

protected:
    ~StreamModel() = default;
};
