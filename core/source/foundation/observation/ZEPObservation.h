#pragma once

#include <QtGlobal>

#include <memory>

// Identifies one registered observer within the list it was added to;
// 0 means none.
using ZEPObservationToken = quint64;

// What an observation handle asks of the list that issued its token.
class ZEPObserverRemoving
{
public:
    virtual ~ZEPObserverRemoving() = default;

    // Removes the observer; an unknown token is ignored.
    virtual void removeObserver(ZEPObservationToken token) = 0;
};

/*
    Owns one registration with an observable model or a notification centre
    and removes it when destroyed, so an observer that holds its handles as
    members can never be called after it is gone.

        observation_ = meters.observe(QStringLiteral("meters"), [this](const ZEPObservedChange &change) { rebuild(); });

    The handle does not keep the observed object alive; when that object is
    gone first, destroying the handle does nothing. Move-only. Destroy it on
    any thread, but not while another thread moves or resets the same handle.
*/
class ZEPObservation
{
public:
    ZEPObservation() noexcept = default;
    ZEPObservation(std::weak_ptr<ZEPObserverRemoving> list, ZEPObservationToken token) noexcept;
    ~ZEPObservation();

    ZEPObservation(ZEPObservation &&other) noexcept;
    ZEPObservation &operator=(ZEPObservation &&other) noexcept;
    ZEPObservation(const ZEPObservation &) = delete;
    ZEPObservation &operator=(const ZEPObservation &) = delete;

    // The registration's token; 0 for an empty handle.
    ZEPObservationToken token() const noexcept { return token_; }

    // Removes the registration now and empties the handle.
    void reset();

private:
    std::weak_ptr<ZEPObserverRemoving> list_;
    ZEPObservationToken token_ = 0;
};
