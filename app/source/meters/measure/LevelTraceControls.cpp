/*
 * Builds the setting rows for a level trace's popover. Each row ties a control, named by the
 * prefix plus a role, to a stored key and a getter and setter pair on LevelPipelineTrace or, for
 * the filter page, FilteredMeterTrace. The object itself holds only the prefix, so one instance
 * can build rows repeatedly. The filter rows also depend on each other: after the checkbox or the
 * type pop-up is shown, a callback looks up the frequency and bandwidth fields by name and updates
 * them.
 */
#include "meters/measure/LevelTraceControls.h"

#include "meters/filters/FilteredMeterTrace.h"
#include "meters/measure/LevelPipelineTrace.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/Gradient.h"

#include <QFormLayout>
#include <QWidget>

namespace {

using P = LevelPipelineTrace;
using F = FilteredMeterTrace;

// The widgets of those names on the page of a neighbouring control.
QList<QWidget *> pageNeighbours(const QWidget &neighbour, const QStringList &names)
{
    // The result follows the order of the names and leaves out a name that isn't found. A control
    // without a parent gives an empty list, so callers can loop without a check.
    QList<QWidget *> found;
    if (const QWidget *page = neighbour.parentWidget())
        for (const QString &name : names)
            if (auto *widget = page->findChild<QWidget *>(name))
                found.append(widget);
    return found;
}

} // namespace

SettingRow LevelTraceControls::bundleRow() const
{
    SettingRow row = SettingRow::bundles("bundle", role("BundlePopup"), P::Key::bundle,
                                         ZEPSettingBinding::property(&P::bundle, &P::setBundle));
    // The lamp's controls edit the one trace of their own table.
    return prefix_ == QLatin1String("trace") ? std::move(row).notedAsSelectedTraceSource() : row;
}

SettingRow LevelTraceControls::combineRow(const QStringList &combines) const
{
    return SettingRow::names("combine", role("CombinePopup"), "combine_", combines, P::Key::combine,
                             ZEPSettingBinding::property(&P::combine, &P::setCombine));
}

SettingRow LevelTraceControls::gainRow() const
{
    return SettingRow::number("gain", role("GainText"), P::Key::gain,
                              ZEPSettingBinding::property(&P::gain, &P::setGain));
}

SettingRow LevelTraceControls::measurementRow(const QStringList &measurements) const
{
    return SettingRow::names("measurement", role("MeasurementPopup"), "measurement_", measurements, P::Key::measurement,
                             ZEPSettingBinding::property(&P::measurement, &P::setMeasurement));
}

SettingRow LevelTraceControls::ballisticRow() const
{
    return SettingRow::ballistics("ballistic", role("BallisticPopup"), P::Key::ballistic,
                                  ZEPSettingBinding::property(&P::ballistic, &P::setBallistic));
}

SettingRow LevelTraceControls::gradientRow() const
{
    return SettingRow::gradients("gradient", role("GradientPopup"), P::Key::gradient,
                                 ZEPSettingBinding::property(&P::gradient, &P::setGradient));
}

std::vector<SettingRow> LevelTraceControls::filterRows(const QStringList &filterClasses, const char *frequencyLabel,
                                                       const char *bandwidthLabel) const
{
    // The frequency and bandwidth fields take edits only while the filter
    // is on, and show (with their labels) only for the types that read them.
    const QStringList fields{role("FilterFrequencyText"), role("FilterBandwidthText")};
    // The names are captured by value because the callback runs after filterRows has returned. The
    // box's own enabled state counts too: a ticked but disabled box leaves both fields disabled,
    // and an invalid value reads as off.
    const auto enableFields = [fields](QWidget *box, const QVariant &enabled) {
        for (QWidget *field : pageNeighbours(*box, fields))
            field->setEnabled(box->isEnabled() && enabled.toBool());
    };
    const auto showFields = [fields](QWidget *popup, const QVariant &className) {
        // An invalid value, which names no filter type, keeps the fields visible; only a valid
        // class name that reads neither setting hides them.
        const bool reads = !className.isValid() || F::filterReadsFrequencyAndBandwidth(className.toString());
        auto *form = qobject_cast<QFormLayout *>(popup->parentWidget() ? popup->parentWidget()->layout() : nullptr);
        for (QWidget *field : pageNeighbours(*popup, fields)) {
            // Hiding the whole form row takes the label with the field. A field that is not in
            // this form has no row to hide, so only the field itself is shown or hidden.
            if (form && form->indexOf(field) >= 0)
                form->setRowVisible(field, reads);
            else
                field->setVisible(reads);
        }
    };
    // The two number rows must use the same roles as the names captured above, since the callbacks
    // find the fields by those names: with the prefix "trace", "traceFilterFrequencyText" and
    // "traceFilterBandwidthText".
    return {SettingRow::checkBox("filterEnabled", role("FilterEnabledButton"), F::Key::filterEnabled,
                                 ZEPSettingBinding::property(&F::isFilterEnabled, &F::setFilterEnabled))
                .afterShowing(enableFields),
            SettingRow::names("filterType", role("FilterTypePopup"), "filter_", filterClasses, F::Key::filterClassName,
                              ZEPSettingBinding::property(&F::filterClassName, &F::setFilterClassName))
                .afterShowing(showFields),
            SettingRow::number(frequencyLabel, role("FilterFrequencyText"), F::Key::filterFrequency,
                               ZEPSettingBinding::property(&F::filterFrequency, &F::setFilterFrequency)),
            SettingRow::number(bandwidthLabel, role("FilterBandwidthText"), F::Key::filterBandwidth,
                               ZEPSettingBinding::property(&F::filterBandwidth, &F::setFilterBandwidth))};
}
