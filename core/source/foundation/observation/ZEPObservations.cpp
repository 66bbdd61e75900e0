#include "foundation/observation/ZEPObservations.h"

#include <QStringList>

void ZEPObservations::observe(const ZEPObservable &model, const QString &key, ZEPObservable::Callback callback)
{
    entries_.push_back({&model, model.observe(key, std::move(callback))});
}

void ZEPObservations::observe(const ZEPObservable &model, const QStringList &keys,
                              const ZEPObservable::Callback &callback)
{
    for (const QString &key : keys)
        observe(model, key, callback);
}

void ZEPObservations::forget(const ZEPObservable &model)
{
    // Handles are moved out first: ending an observation destroys its
    // callback, whose captures may in turn change this list.
    std::vector<Entry> forgotten;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->model == &model) {
            forgotten.push_back(std::move(*it));
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void ZEPObservations::clear()
{
    std::vector<Entry> forgotten = std::move(entries_);
    entries_.clear();
}
