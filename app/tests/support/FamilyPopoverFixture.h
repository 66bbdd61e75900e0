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

// A meter of the class named with traces of its own trace class, shown
// by its popover over the network's bundles and the factory lists; the
// fixture of the popover tests, over a gtest base.
template <class Base>
class PopoverFixture : public NetworkBundlesFixture<Base>
{
protected:
    // Makes the meter with traces of the names given and shows it.
    void showMeterWithTraces(const QString &meterClass, const QStringList &traceNames)
    {
        MeterCompanions::setFactory(nullptr);
        NetworkBundlesFixture<Base>::SetUp();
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
        NetworkBundlesFixture<Base>::TearDown();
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

// A family's meter of the class named by the test's parameter, for the
// tables of popover tests over the families. The parameter has a
// `meterClass`.
template <class Family>
class FamilyPopoverFixture : public PopoverFixture<::testing::TestWithParam<Family>>
{
protected:
    using PopoverFixture<::testing::TestWithParam<Family>>::showMeterWithTraces;

    // Makes the parameter's meter with traces of the names given and shows it.
    void showMeterWithTraces(const QStringList &traceNames)
    {
        showMeterWithTraces(QString::fromLatin1(this->GetParam().meterClass), traceNames);
    }
};

// Test names and messages name the family by its meter class.
template <class Family>
std::string familyName(const ::testing::TestParamInfo<Family> &family)
{
    return std::string(family.param.meterClass);
}
