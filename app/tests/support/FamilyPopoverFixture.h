#pragma once

#include "meters/model/Meter.h"
#include "meters/model/MeterCompanions.h"
#include "meters/window/MeterPopoverController.h"
#include "support/NetworkBundlesFixture.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// A family's meter of the class named by the test's parameter, with
// traces of its own trace class, shown by the family's popover over the
// network's bundles and the factory lists; for the tables of popover
// tests over the families. The parameter has a `meterClass`.
template <class Family>
class FamilyPopoverFixture : public NetworkBundlesFixture<::testing::TestWithParam<Family>>
{
protected:
    // Makes the meter with traces of the names given and shows it.
    void showMeterWithTraces(const QStringList &traceNames)
    {
        MeterCompanions::setFactory(nullptr);
        NetworkBundlesFixture<::testing::TestWithParam<Family>>::SetUp();
        const QString meterClass = QString::fromLatin1(this->GetParam().meterClass);
        meter = Meter::meterWithClassName(meterClass);
        ASSERT_TRUE(meter);
        for (const QString &name : traceNames) {
            auto trace = MeterTrace::traceWithClassName(meterClass + QStringLiteral("Trace"));
            ASSERT_TRUE(trace);
            trace->setName(name);
            meter->insertObject(trace, meter->countOfTraces());
        }
        controller = MeterPopoverController::popoverControllerForMeterClass(meterClass);
        ASSERT_TRUE(controller);
        controller->setMeter(meter.get());
        controller->loadView();
        view.reset(controller->view());
    }

    void TearDown() override
    {
        view.reset();
        if (controller)
            controller->setMeter(nullptr);
        controller.reset();
        NetworkBundlesFixture<::testing::TestWithParam<Family>>::TearDown();
    }

    // The popover's control of that object name (a failure when missing).
    template <class Control>
    Control *control(const char *name) const
    {
        auto *found = view->findChild<Control *>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }

    std::shared_ptr<Meter> meter;
    std::shared_ptr<MeterPopoverController> controller;
    std::unique_ptr<QWidget> view;
};

// Test names and messages name the family by its meter class.
template <class Family>
std::string familyName(const ::testing::TestParamInfo<Family> &family)
{
    return std::string(family.param.meterClass);
}
