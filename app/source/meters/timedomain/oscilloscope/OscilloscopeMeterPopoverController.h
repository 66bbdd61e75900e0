#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/window/TracePagesPopoverController.h"

#include <QPointer>

#include <memory>

class OscilloscopeMeter;
class OscilloscopeMeterTrace;
class QComboBox;

/*
    The oscilloscope's settings popover: the meter's name, grid, labels,
    ruler, lanes, zooms and trigger with its sync master, and for one
    chosen trace its source, filter, display and controls on four pages;
    buttons add, remove and clear traces. The settings are tables of
    bindings over the meter and the current trace; the sync-master pop-up
    ("none" first, then one item per trace) follows the traces, their
    names and their sync-master flags. Main thread only.
*/
class OscilloscopeMeterPopoverController : public TracePagesPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(OscilloscopeMeterPopoverController)

public:
    // Slider steps per unit of the zooms and of the threshold.
    static constexpr double zoomSteps = 100;
    static constexpr double thresholdSteps = 1000;
    static constexpr double lineWidthSteps = 10;

    // The trace section's controls (the base's) and the oscilloscope's own.
    // The trace section's controls (the base's) and the sync master
    // pop-up, which follows the traces; every control is found by its name.
    struct Outlets : TracePageOutlets
    {
        QPointer<QComboBox> triggerSyncMasterPopup;
    };

    OscilloscopeMeterPopoverController();
    ~OscilloscopeMeterPopoverController() override;

    void setMeter(Meter *meter) override;
    void setView(QWidget *view) override;

    std::shared_ptr<OscilloscopeMeterTrace> currentTrace() const;
    const Outlets &outlets() const noexcept { return outlets_; }

protected:
    QList<QWidget *> makeMeterSections() override;
    TracePages tracePages() override;

private:
    OscilloscopeMeter *oscilloscope() const noexcept;
    QWidget *makeMeterSection();
    QWidget *makeSourcePage();
    QWidget *makeDisplayPage();
    // The sync-master pop-up: one item per trace after "none", the
    // master's chosen; rebuilt whenever the traces or their names or
    // flags change.
    void followSyncMaster();
    void showSyncMaster();
    void syncMasterChosen(int index);

    Outlets outlets_;
    ZEPObservations syncMasterObservations_;
};
