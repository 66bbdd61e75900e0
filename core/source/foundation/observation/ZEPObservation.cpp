/*
 * Ties one registration to the lifetime of a movable handle, which reaches the list only through a
 * weak reference.
 */
#include "foundation/observation/ZEPObservation.h"

#include <utility>

ZEPObservation::ZEPObservation(std::weak_ptr<ZEPObserverRemoving> list, ZEPObservationToken token) noexcept
    : list_(std::move(list)), token_(token)
{
}

ZEPObservation::~ZEPObservation()
{
    reset();
}

ZEPObservation::ZEPObservation(ZEPObservation &&other) noexcept
    : list_(std::move(other.list_)), token_(std::exchange(other.token_, 0))
{
}

ZEPObservation &ZEPObservation::operator=(ZEPObservation &&other) noexcept
{
    if (this != &other) {
        // Ends the registration held so far; overwriting its token first would leave that callback
        // registered with no handle to remove it.
        reset();
        list_ = std::move(other.list_);
        token_ = std::exchange(other.token_, 0);
    }
    return *this;
}

void ZEPObservation::reset()
{
    if (auto list = list_.lock(); list && token_ != 0)
        list->removeObserver(token_);
    list_.reset();
    token_ = 0;
}
