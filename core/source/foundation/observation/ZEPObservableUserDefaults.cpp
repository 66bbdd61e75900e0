/*
 * Relays changes of the followed keys from a ZEPUserDefaults store to this model's own observers,
 * with one store registration per key.
 */
#include "foundation/observation/ZEPObservableUserDefaults.h"

ZEPObservableUserDefaults::ZEPObservableUserDefaults(ZEPUserDefaults &defaults, const QStringList &keys)
    : defaults_(defaults)
{
    for (const QString &key : keys)
        follow(key);
}

ZEPObservableUserDefaults::~ZEPObservableUserDefaults()
{
    // The registered callbacks capture this, so they must not outlive the adapter.
    for (ZEPUserDefaults::ObserverToken token : tokens_)
        defaults_.removeObserver(token);
}

void ZEPObservableUserDefaults::follow(const QString &key)
{
    if (follows(key))
        return;
    keys_.append(key);
    tokens_.push_back(defaults_.addObserver(key, [this, key](const QVariant &oldValue, const QVariant &newValue) {
        didChangeValue(key, oldValue, newValue);
    }));
}
