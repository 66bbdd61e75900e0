#pragma once

#include "meters/spectrum/analyser/SpectrumTraceControls.h"
#include "meters/window/TracePagesPopoverController.h"

#include <optional>
#include <vector>

class PopoverPageBuilder;

/*
    The settings popover of the spectrum analyser and the high-end and
    low-end meters: the member's meter rows (name, grid, label and ruler
    sizes, frequency and amplitude ranges, which the popover neither
    orders nor clamps), and for one chosen trace its source, its analysis
    (the spectrum rows, the ballistic or an averaging time from one
    pop-up, the overlap), its name, style, fill, line width and colour,
    and its switches, on four pages. A member gives its meter rows and,
    when its traces have one, the band grid's row. Main thread only.
*/
class SpectrumAnalyserPopoverController : public TracePagesPopoverController
{
    Q_OBJECT

public:
    // Slider steps per unit of overlap and of line width (points).
    static constexpr double speedSteps = 100;
    static constexpr double lineWidthSteps = 10;

    ~SpectrumAnalyserPopoverController() override;

protected:
    static const PopoverPageBuilder &strings();

    // The member's meter section, bound over the meter.
    virtual std::vector<SettingRow> meterRows() = 0;
    virtual unsigned largestResolution() const = 0;
    // The band grid's row where the traces have one.
    virtual std::optional<SettingRow> bandGridRow() const { return std::nullopt; }

    // The label and ruler size rows every member has.
    static SettingRow labelsRow();
    static SettingRow rulersRow();

    QList<QWidget *> makeMeterSections() final;
    TracePages tracePages() final;

private:
    QWidget *makeAnalysisPage();
    QWidget *makeDisplayPage();

    TracePageOutlets outlets_;
};
