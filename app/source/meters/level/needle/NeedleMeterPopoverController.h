#pragma once

#include "meters/window/TracePagesPopoverController.h"

#include <QPointer>
#include <QString>

#include <memory>

class GradientsPopUpButton;
class MeterTrace;
class PopoverPageBuilder;
class NeedleMeterTrace;
class QComboBox;
class QLineEdit;

/*
    The settings popover shared by the needle meters: the meter's name,
    calibration and label size, and for one chosen trace at a time every
    setting of that trace on four tabs (source, filter, display, control);
    buttons add, remove and clear traces. The VU meter's popover adds a
    lamp section that edits its LED trace.

    The settings are three tables of bindings: the meter's (in the base),
    the lamp section's over the LED trace and the trace controls' over the
    current trace (the trace list's), so an edit goes to the model and
    changes made elsewhere (presets, documents) show at once. Whether a trace
    belongs to the lamp section is decided by its type alone, wherever it
    stands in the list. Main thread only.
*/
class NeedleMeterPopoverController : public TracePagesPopoverController
{
    Q_OBJECT

public:
    // Handles on some controls (null before the view is made); every
    // control is found by its name too. The trace section's are the base's.
    struct Outlets : TracePageOutlets
    {
        QPointer<QLineEdit> nameText, calibrationText;
        QPointer<QComboBox> labelsPopup;
        QPointer<GradientsPopUpButton> LEDGradientPopup, traceGradientPopup;
    };

    ~NeedleMeterPopoverController() override;

    // The base's (the trace list follows the new meter, null for none),
    // then the lamp section edits the new meter's LED trace.
    void setMeter(Meter *meter) override;
    // The base's, then shows the LED trace in the lamp section.
    void setView(QWidget *view) override;

    // The trace shown in the trace controls (null for none).
    std::shared_ptr<NeedleMeterTrace> currentTrace() const;

    // The trace the lamp section edits; null here and without an LED trace.
    virtual std::shared_ptr<NeedleMeterTrace> LEDTrace() const { return nullptr; }

    const Outlets &outlets() const noexcept { return outlets_; }

protected:
    NeedleMeterPopoverController();

    // Whether the popover has the lamp section.
    virtual bool hasLEDSection() const { return false; }
    // Whether the trace is edited in the lamp section (not listed as a trace).
    virtual bool isLEDTrace(const MeterTrace &) const { return false; }
    // The trace chosen first and after the user removed the current one;
    // null for none.
    virtual std::shared_ptr<NeedleMeterTrace> preferredTrace() const;

    QList<QWidget *> makeMeterSections() override;
    TracePages tracePages() override;

private:
    QWidget *makeMeterSection();
    QWidget *makeLEDSection();
    QWidget *makeSourcePage();
    QWidget *makeDisplayPage();
    void showLEDTrace();

    Outlets outlets_;
    ZEPSettingBindings LEDBindings_;
};
