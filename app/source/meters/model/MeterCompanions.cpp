/*
 * Keeps one process-wide factory in a function-local static, built on first use and empty until
 * one is set.
 */
#include "meters/model/MeterCompanions.h"

namespace {

MeterCompanions::Factory &installedFactory()
{
    static MeterCompanions::Factory factory;
    return factory;
}

} // namespace

void MeterCompanions::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

const MeterCompanions::Factory &MeterCompanions::factory()
{
    return installedFactory();
}
