#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class BundlesPopUpButton;
class MeterTraceList;
class PopoverPageBuilder;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QWidget;
class ZEPSettingBindings;

/*
    The units a popover shows a delay in, chosen by the user default
    "delayUnits" and shared by every popover that shows one: "ms"
    (seconds x 1000), "ft" (x 1116.437) and "m" (x 340.29), the distances
    sound travels in that time.
*/
namespace DelayUnits {

inline const QStringList names{QStringLiteral("ms"), QStringLiteral("ft"), QStringLiteral("m")};
// The factor from seconds to the unit; none for another name.
std::optional<double> factor(const QString &unit) noexcept;

} // namespace DelayUnits

/*
    The input settings of every trace of two signals (TwoSignalTrace),
    bound the same way in each family's popover: the X and Y sources
    (pop-ups of one-channel bundles), the delay in the unit of "delayUnits"
    (a field that shows nothing and takes nothing for an unknown unit),
    the unit pop-up itself, and which source is delayed (segment 0 X,
    segment 1 Y). A family lists its controls (null for one it lacks);
    the filter, name and switches go through LevelTraceControls. Controls
    are named after their role ("traceSourceXPopup"). Main thread only.
*/
struct TwoSignalTraceControls
{
    BundlesPopUpButton *sourceX = nullptr;
    BundlesPopUpButton *sourceY = nullptr;
    QLineEdit *delayTime = nullptr;
    QComboBox *delayUnits = nullptr;
    QButtonGroup *delayChannel = nullptr;

    // The trace's controls into `traceBindings`, the unit pop-up into
    // `unitBindings` (whose model is the observable user defaults that
    // follow "delayUnits"; the owner shows the trace bindings again when
    // that default changes, so the delay is converted at once).
    void bind(ZEPSettingBindings &traceBindings, ZEPSettingBindings &unitBindings) const;

    // Makes every control above and the source page that shows them,
    // titled from the family's strings ("sourceX", "sourceY", "delay",
    // "delayChannel", "delayX", "delayY", "delayUnit_<unit>"); the delayed
    // side's row joins the trace list's controls.
    QWidget *makeSourcePage(const PopoverPageBuilder &strings, MeterTraceList &traces);
    // Hands the controls to a family's outlets, named after their roles.
    template <class Outlets>
    void fillOutlets(Outlets &outlets) const
    {
        outlets.traceSourceXPopup = sourceX;
        outlets.traceSourceYPopup = sourceY;
        outlets.traceDelayTimeText = delayTime;
        outlets.traceDelayTimeUnitsPopup = delayUnits;
        outlets.traceDelayChannelControl = delayChannel;
    }
};
