/*
 * Gives each test one meter with its window and view controller, reached through the meter's
 * companions. The window companions are installed before the meter is made, because the accessors
 * cast to them. Teardown goes the other way: the meter goes first, then the factory.
 */
#pragma once

#include "SpectrumFamilyFixture.h"

#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/model/Meter.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"

#include <QCoreApplication>

#include <memory>

// A spectrum family meter of the class with its real window, and its
// view controller of the class.
template <class MeterClass, class ViewController>
class SpectrumWindowFixture : public SpectrumFamilyFixture
{
protected:
    void SetUp() override
    {
        MeterWindowCompanions::install();
        ZEPUserDefaults::standardUserDefaults().registerDefaults({{DefaultsKey::gridBrightness, 0.21}});
        SpectrumFamilyFixture::SetUp();
        meter = Meter::make<MeterClass>();
        ASSERT_TRUE(meter);
    }
    void TearDown() override
    {
        meter.reset();
        MeterCompanions::setFactory(nullptr);
        // Objects released with deleteLater wait for an event loop, so they are destroyed here and
        // do not linger into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Valid only while the meter exists, as are the two accessors built on it.
    MeterWindowCompanions &companions() const { return *dynamic_cast<MeterWindowCompanions *>(meter->companions()); }
    MeterWindow &window() const { return *companions().window(); }
    ViewController &viewController() const { return *dynamic_cast<ViewController *>(companions().viewController()); }

    std::shared_ptr<MeterClass> meter;
};
