/*
 * Keeps the one installed provider, which it doesn't own, in an atomic pointer: a release store in
 * setShared() pairs with shared()'s acquire load.
 */
#include "meters/settings/MeterSettingsProvider.h"

#include <atomic>

namespace {

std::atomic<const MeterSettingsProvider *> installed{nullptr};

} // namespace

const MeterSettingsProvider *MeterSettingsProvider::shared() noexcept
{
    return installed.load(std::memory_order_acquire);
}

void MeterSettingsProvider::setShared(const MeterSettingsProvider *provider) noexcept
{
    installed.store(provider, std::memory_order_release);
}
