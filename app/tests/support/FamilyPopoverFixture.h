#pragma once

#include "meters/filters/FilteredMeterTrace.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterCompanions.h"
#include "meters/window/MeterPopoverController.h"
#include "support/ControlPresses.h"
#include "support/NetworkBundlesFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// One row of a popover table: what the user does in one control, and
// where it must land.
struct PopoverEditRow
{
    const char *control;
    std::function<void()> edit;
    std::function<bool()> landed;
};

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

    // The rows of the filter and control pages every filtered trace has:
    // each edits the current trace, the switches last (the trace ends
    // disabled and hidden).
    std::vector<PopoverEditRow> filterAndSwitchRows(FilteredMeterTrace &current) const
    {
        using namespace ControlPresses;
        return {
            {"traceFilterEnabledButton", [this] { press(control<QCheckBox>("traceFilterEnabledButton")); },
             [&current] { return current.isFilterEnabled(); }},
            {"traceFilterTypePopup", [this] { choose(control<QComboBox>("traceFilterTypePopup"), "HighpassFilter"); },
             [&current] { return current.filterClassName() == "HighpassFilter" && current.filter(); }},
            {"traceFilterFrequencyText", [this] { type(control<QLineEdit>("traceFilterFrequencyText"), "250.5"); },
             [&current] { return current.filterFrequency() == 250.5f; }},
            {"traceFilterBandwidthText", [this] { type(control<QLineEdit>("traceFilterBandwidthText"), "1.5"); },
             [&current] { return current.filterBandwidth() == 1.5f; }},
            {"traceEnabledButton", [this] { press(control<QCheckBox>("traceEnabledButton")); },
             [&current] { return !current.isEnabled(); }},
            {"traceHiddenButton", [this] { press(control<QCheckBox>("traceHiddenButton")); },
             [&current] { return current.isHidden(); }},
        };
    }

    // Does each row's edit and expects it landed.
    static void expectRowsLand(const std::vector<PopoverEditRow> &rows)
    {
        for (const auto &row : rows) {
            row.edit();
            EXPECT_TRUE(row.landed()) << row.control;
        }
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
