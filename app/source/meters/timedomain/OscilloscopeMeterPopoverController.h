#pragma once

#include "foundation/ZEPObservations.h"
#include "meters/window/MeterPopoverController.h"

#include <QPointer>

#include <memory>

class BundlesPopUpButton;
class ColorWell;
class OscilloscopeMeter;
class OscilloscopeMeterTrace;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;

/*
    The oscilloscope's settings popover: the meter's name, grid, labels,
    ruler, lanes, zooms and trigger with its sync master, and for one
    chosen trace its source, filter, display and controls on four pages;
    buttons add, remove and clear traces. The settings are tables of
    bindings over the meter and the current trace; the sync-master pop-up
    ("none" first, then one item per trace) follows the traces, their
    names and their sync-master flags. Main thread only.
*/
class OscilloscopeMeterPopoverController : public MeterPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(OscilloscopeMeterPopoverController)

public:
    // Slider steps per unit of the zooms and of the threshold.
    static constexpr double zoomSteps = 100;
    static constexpr double thresholdSteps = 1000;
    static constexpr double lineWidthSteps = 10;

    struct Outlets
    {
        QPointer<QLineEdit> nameText;
        QPointer<QComboBox> gridTypePopup, labelsPopup, rulersPopup;
        QPointer<QButtonGroup> displayControl, triggerDownControl;
        QPointer<QSlider> zoomHorizontalSlider, zoomVerticalSlider, triggerThresholdSlider;
        QPointer<QCheckBox> triggerEnabledButton;
        QPointer<QComboBox> triggerSyncMasterPopup;
        QPointer<QComboBox> tracesPopup;
        QPointer<QPushButton> addTraceButton, removeTraceButton;
        QPointer<QPushButton> tracesSourceButton, tracesFilterButton, tracesDisplayButton, tracesControlButton;
        QPointer<QTabWidget> tracesTabView;
        QPointer<BundlesPopUpButton> traceBundlePopup;
        QPointer<QComboBox> traceCombinePopup;
        QPointer<QLineEdit> traceGainText;
        QPointer<QCheckBox> traceFilterEnabledButton;
        QPointer<QComboBox> traceFilterTypePopup;
        QPointer<QLineEdit> traceFilterFrequencyText, traceFilterBandwidthText, traceNameText;
        QPointer<QSlider> traceLineWidthSlider;
        QPointer<ColorWell> traceColorWell;
        QPointer<QCheckBox> traceEnabledButton, traceHiddenButton;
        QPointer<QPushButton> traceClearButton;
    };

    OscilloscopeMeterPopoverController();
    ~OscilloscopeMeterPopoverController() override;

    void setMeter(Meter *meter) override;
    void setView(QWidget *view) override;

    std::shared_ptr<OscilloscopeMeterTrace> currentTrace() const;
    const Outlets &outlets() const noexcept { return outlets_; }

protected:
    QWidget *makeControls() override;

private:
    OscilloscopeMeter *oscilloscope() const noexcept;
    QWidget *makeMeterSection();
    QWidget *makeTraceSection();
    QWidget *makeSourcePage();
    QWidget *makeFilterPage();
    QWidget *makeDisplayPage();
    QWidget *makeControlPage();
    void bindControls();
    // The sync-master pop-up: one item per trace after "none", the
    // master's chosen; rebuilt whenever the traces or their names or
    // flags change.
    void followSyncMaster();
    void showSyncMaster();
    void syncMasterChosen(int index);

    Outlets outlets_;
    ZEPObservations syncMasterObservations_;
};
