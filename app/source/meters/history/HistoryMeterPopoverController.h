#pragma once

#include "meters/window/MeterPopoverController.h"

#include <QPointer>

class GradientsPopUpButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class PopoverPageBuilder;

/*
    The settings popover the history meters share: the meter's name,
    labels, rulers, grid and speed (and the family member's own meter
    fields), and for one chosen trace at a time its settings on four
    pages (source, filter, display, control); buttons add, remove and
    clear traces. The meter's controls are bound here; a family member
    makes its source page and binds its trace controls (the trace list's
    table); fill and line width are bound here. A member whose traces have
    no fill, gradient or line width makes a display page of its own.
    Main thread only.
*/
class HistoryMeterPopoverController : public MeterPopoverController
{
    Q_OBJECT

public:
    // Slider steps per unit of speed and per point of line width.
    static constexpr double speedSteps = 10;
    static constexpr double lineWidthSteps = 10;

    // The controls every history popover has; null before the view is made.
    struct Outlets
    {
        QPointer<QLineEdit> nameText;
        QPointer<QComboBox> labelsPopup, rulersPopup;
        QPointer<QCheckBox> showGridButton;
        QPointer<QSlider> speedSlider;
        QPointer<QPushButton> tracesSourceButton, tracesFilterButton, tracesDisplayButton, tracesControlButton;
        QPointer<QTabWidget> tracesTabView;
        QPointer<QComboBox> tracesPopup;
        QPointer<QPushButton> addTraceButton, removeTraceButton;
        QPointer<QCheckBox> traceFilterEnabledButton;
        QPointer<QComboBox> traceFilterTypePopup;
        QPointer<QLineEdit> traceFilterFrequencyText, traceFilterBandwidthText, traceNameText;
        QPointer<QComboBox> traceFillPopup;
        QPointer<GradientsPopUpButton> traceGradientPopup;
        QPointer<QSlider> traceLineWidthSlider;
        QPointer<QCheckBox> traceEnabledButton, traceHiddenButton;
        QPointer<QPushButton> traceClearButton;
    };

    ~HistoryMeterPopoverController() override;

    const Outlets &historyOutlets() const noexcept { return outlets_; }

protected:
    HistoryMeterPopoverController();

    // The page texts ("<prefix>sourceTab", ...).
    static const PopoverPageBuilder &pages();

    QWidget *makeControls() override;
    // The family member's meter rows below the shared ones (none here),
    // bound in its own bindTraceControls.
    virtual QList<std::pair<const char *, QWidget *>> extraMeterRows() { return {}; }
    // The source page's controls.
    virtual QWidget *makeSourcePage() = 0;
    // The display page's controls: the trace's name, fill, gradient and
    // line width.
    virtual QWidget *makeDisplayPage();
    // Binds the source page's controls and the shared filter, name,
    // gradient, enabled and hidden controls into the trace list's table
    // (emptied before), and any extra meter rows into the meter's table.
    virtual void bindControls() = 0;

private:
    QWidget *makeMeterSection();
    QWidget *makeTraceSection();
    QWidget *makeFilterPage();
    QWidget *makeControlPage();
    void bindMeterControls();
    // Fill and line width, the same for every history trace that has them.
    void bindDisplayControls();

    Outlets outlets_;
};
