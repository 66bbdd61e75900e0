#pragma once

#include "foundation/observation/ZEPObservable.h"

#include <QStringList>

#include <vector>

/*
    The observation handles one observer holds, each remembered with the
    model it observes. The observer keeps this as a member (declared last, so
    it is destroyed first) and never removes an observer by hand: dropping a
    model's handles, or all of them, or destroying the observer ends the
    observations.

        observations_.observe(*meter_, Meter::Key::traces, [this](const ZEPObservedChange &) { layout(); });
        ...
        observations_.forget(*meter_); // or clear(), or nothing in the destructor
*/
class ZEPObservations
{
public:
    ZEPObservations() = default;
    ZEPObservations(ZEPObservations &&) noexcept = default;
    ZEPObservations &operator=(ZEPObservations &&) noexcept = default;

    // Observes one key of the model until forgotten.
    void observe(const ZEPObservable &model, const QString &key, ZEPObservable::Callback callback);

    // Observes several keys with one callback.
    void observe(const ZEPObservable &model, const QStringList &keys, const ZEPObservable::Callback &callback);

    // Ends the observations of the one model, or of all.
    void forget(const ZEPObservable &model);
    void clear();

    bool isEmpty() const noexcept { return entries_.empty(); }

private:
    struct Entry
    {
        const ZEPObservable *model;
        ZEPObservation observation;
    };

    std::vector<Entry> entries_;
};
