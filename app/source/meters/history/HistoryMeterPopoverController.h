#pragma once

#include "meters/window/MeterPopoverController.h"
#include "meters/window/SettingRow.h"

#include <vector>

class PopoverPageBuilder;

/*
    The settings popover the history meters share: the meter's name,
    labels, rulers, grid and speed (and the family member's own meter
    rows), and for one chosen trace at a time its settings on four
    pages (source, filter, display, control); buttons add, remove and
    clear traces. Every control is a declared row, bound as it is made:
    the meter's into the meter's table, the trace's into the trace list's
    (both emptied first). A family member gives its source page and any
    extra meter rows; fill, gradient and line width are on the shared
    display page. A member whose traces have no fill, gradient or line
    width makes a display page of its own. Main thread only.
*/
class HistoryMeterPopoverController : public MeterPopoverController
{
    Q_OBJECT

public:
    // Slider steps per point of line width.
    static constexpr double lineWidthSteps = 10;

    ~HistoryMeterPopoverController() override;

protected:
    HistoryMeterPopoverController();

    // The page texts ("<prefix>sourceTab", ...).
    static const PopoverPageBuilder &pages();

    QWidget *makeControls() override;
    // The family member's meter rows below the shared ones (none here).
    virtual std::vector<SettingRow> extraMeterRows() { return {}; }
    // The source page's controls.
    virtual QWidget *makeSourcePage() = 0;
    // The display page's controls: the trace's name, fill, gradient and
    // line width.
    virtual QWidget *makeDisplayPage();

private:
    QWidget *makeMeterSection();
    QWidget *makeTraceSection();
    QWidget *makeFilterPage();
    QWidget *makeControlPage();
};
