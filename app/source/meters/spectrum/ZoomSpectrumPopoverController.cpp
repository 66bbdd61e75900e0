/*
 * Lays out and binds the meter page for the zoomed spectrum meters, with one optional row for
 * those that have a minimum frequency. makeMeterSection fills the outlets and has to come before
 * bindMeter, which reads them. Whether the minimum frequency field exists carries the choice from
 * the first step to the second.
 */
#include "meters/spectrum/ZoomSpectrumPopoverController.h"

#include "meters/spectrum/HighEndMeter.h"
#include "meters/spectrum/ZoomSpectrumMeter.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPSettingButtonControls.h"

#include <QCheckBox>
#include <QLineEdit>

QWidget *ZoomSpectrumPopoverController::makeMeterSection(Outlets &o)
{
    // Comes first because the rows below use the name field and the two size pop-ups.
    makeNameAndSizes(o);
    o.showGridButton = strings().checkBox("showGridButton", "showGrid");
    o.maximumFrequencyText = PopoverPageBuilder::field("maximumFrequencyText");
    o.minimumAmplitudeText = PopoverPageBuilder::field("minimumAmplitudeText");
    o.maximumAmplitudeText = PopoverPageBuilder::field("maximumAmplitudeText");
    // One form: its rows stand evenly, with the labels in one column.
    QList<PopoverPageBuilder::Row> rows{
        {"name", o.nameText}, {nullptr, o.showGridButton}, {"labels", o.labelsPopup}, {"rulers", o.rulersPopup}};
    // Added between the fixed rows, so the minimum frequency stands directly above the maximum.
    // The form has eight rows with it and seven without.
    if (hasMinimumFrequency()) {
        o.minimumFrequencyText = PopoverPageBuilder::field("minimumFrequencyText");
        rows.append({"minimumFrequency", o.minimumFrequencyText});
    }
    rows.append({{"maximumFrequency", o.maximumFrequencyText},
                 {"minimumAmplitude", o.minimumAmplitudeText},
                 {"maximumAmplitude", o.maximumAmplitudeText}});
    return strings().form(rows);
}

void ZoomSpectrumPopoverController::bindMeter(const Outlets &o, ZEPSettingBindings &meterBindings)
{
    using Zoom = ZoomSpectrumMeter;
    bindNameAndSizes(o, meterBindings);
    meterBindings.add(std::make_unique<ZEPCheckBoxSettingControl>(o.showGridButton), Zoom::Key::showGrid,
                      ZEPSettingBinding::property(&Zoom::showGrid, &Zoom::setShowGrid));
    // This binding calls HighEndMeter members, so it may only be made for such a meter. The
    // field's presence stands for that, which means hasMinimumFrequency must be true for no other
    // kind of meter.
    if (o.minimumFrequencyText)
        bindNumber(meterBindings, o.minimumFrequencyText, HighEndMeter::Key::minimumFrequency,
                   &HighEndMeter::minimumFrequency, &HighEndMeter::setMinimumFrequency);
    bindNumber(meterBindings, o.maximumFrequencyText, Zoom::Key::maximumFrequency, &Zoom::maximumFrequency,
               &Zoom::setMaximumFrequency);
    bindNumber(meterBindings, o.minimumAmplitudeText, Zoom::Key::minimumAmplitude, &Zoom::minimumAmplitude,
               &Zoom::setMinimumAmplitude);
    bindNumber(meterBindings, o.maximumAmplitudeText, Zoom::Key::maximumAmplitude, &Zoom::maximumAmplitude,
               &Zoom::setMaximumAmplitude);
}
