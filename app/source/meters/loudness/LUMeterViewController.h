#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/measure/DialViewController.h"

/*
    The loudness dial: the arcs and ticks of the layout
    "LUMeterArcLayouts_<scale>", a quarter turn from 3pi/4 (the scale's
    bottom) to pi/4 (its top), one needle pair per trace reading the
    trace's LU directly (no ballistic), and the title "LU". A change of
    the meter's scale builds the arcs again. Main thread only.
*/
class LUMeterViewController : public DialViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(LUMeterViewController)

public:
    LUMeterViewController() = default;
    ~LUMeterViewController() override;

    // The base's, then follows the new meter's "scale".
    void setMeter(Meter *meter) override;

    QString dialLayoutName() const override;
    // The scale's law; values stay within 0.17 (0.34) LU below the bottom
    // and 0.173 (0.346) LU above the top; 0 without a loudness meter.
    double radiansForValue(double value) const override;
    double dialValueForTraceValue(const MeterTrace &, float traceValue) const override { return double(traceValue); }
    QString dialTitle() const override { return QStringLiteral("LU"); }

private:
    ZEPObservations observations_;
};
