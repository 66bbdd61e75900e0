#pragma once

#include "meters/layers/base/TraceAppearance.h"
#include "meters/measure/LevelPipelineTrace.h"

#include <QString>
#include <QStringList>

/*
    The trace of a needle meter (VUMeterTrace, BBCMeterTrace): one level
    measured on the level road and smoothed by the trace's ballistic; the
    needle (or the VU meter's lamp) takes its colour from the gradient at
    that level. Defaults: the "mono" bundle, "sum", 0 dB, a 1000 Hz
    low-pass of 2 octaves switched off, gradient "white"; the family gives
    the measurement and the ballistic.

    Older documents' "Measurement" integers: 0 "peak", 1 "rms", 2 "aes17",
    3 "average". Main thread except `analyze`.
*/
class NeedleMeterTrace : public LevelPipelineTrace, public MeterTraceGradientProvider
{
public:
    // The trace's keys (the gradient provider's key is among them).
    struct Key : LevelPipelineTrace::Key
    {};

    // The menus' names, in menu order; the settings pop-ups list them.
    struct Names : LevelPipelineTrace::Names
    {
        static inline const QStringList measurements{QStringLiteral("peak"), QStringLiteral("rms"),
                                                     QStringLiteral("aes17"), QStringLiteral("average"),
                                                     QStringLiteral("fullScale")};
    };

    // The gradient that colours the needle; null for none.
    std::shared_ptr<Gradient> gradient() const override { return LevelPipelineTrace::gradient(); }

protected:
    NeedleMeterTrace(const QString &defaultMeasurement, const QString &defaultBallistic);

    const QStringList &legacyMeasurements() const override;
};
