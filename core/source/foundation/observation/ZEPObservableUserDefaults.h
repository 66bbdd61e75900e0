#pragma once

#include "foundation/observation/ZEPObservable.h"
#include "foundation/observation/ZEPUserDefaults.h"

#include <QString>
#include <QStringList>

#include <vector>

/*
    User defaults as an observable model, so a preference pane binds its
    defaults with the same binding tables a popover binds a meter with:
    each change of a followed key's effective value (written here, through
    the store elsewhere, or registered) is announced under the key with
    the old and the new effective value, on the thread that changed it,
    as the store calls its observers.

        ZEPObservableUserDefaults model(defaults, {DefaultsKey::meterRate});
        bindings.setModel(&model);

    The store is not owned and outlives the adapter; the adapter stops
    following the store when it goes.
*/
class ZEPObservableUserDefaults : public ZEPObservable
{
public:
    ZEPObservableUserDefaults(ZEPUserDefaults &defaults, const QStringList &keys);
    ~ZEPObservableUserDefaults() override;
    ZEPObservableUserDefaults(const ZEPObservableUserDefaults &) = delete;
    ZEPObservableUserDefaults &operator=(const ZEPObservableUserDefaults &) = delete;

    ZEPUserDefaults &defaults() const noexcept { return defaults_; }
    // Announces the key's changes from now on (a key already followed stays
    // followed once).
    void follow(const QString &key);
    bool follows(const QString &key) const { return keys_.contains(key); }

private:
    ZEPUserDefaults &defaults_;
    QStringList keys_;
    std::vector<ZEPUserDefaults::ObserverToken> tokens_;
};
