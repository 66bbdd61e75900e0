#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/layers/base/TraceAppearance.h"
#include "meters/layers/history/HistoryTrace.h"
#include "meters/measure/TwoSignalTrace.h"
#include "meters/model/HistoryEntries.h"

#include <QColor>
#include <QString>
#include <QVariantMap>

/*
    One trace of the correlation history: the two-signal input
    (TwoSignalTrace) in blocks of the meter's frames per entry, each pair
    of blocks one phase correlation coefficient

        c = sum(x y) / sqrt(sum(x^2) sum(y^2))

    (+1 when both blocks are silent, 0 when one is), smoothed so that the
    weight of the previous value falls to 1 % in 0.3 s, and kept in the
    history the view draws. A render that completes several blocks stores
    them all and shows the newest `historyLength` values once.

    A change of the meter's speed restarts the block length and the
    history, not the smoothing; `clear` restarts both.

    Stored keys (besides the two-signal input's): "color"
    ({"red", "green", "blue", "alpha"}), "lineWidth" (points; else an
    older "Thick": 2 or 1). All observable.
*/
class CorrelationMeterTrace : public TwoSignalTrace, public HistoryTrace, public MeterTraceColorProvider
{
    METER_TRACE_CLASS(CorrelationMeterTrace)

public:
    struct Key : TwoSignalTrace::Key
    {
        static inline const QString &color = MeterTraceColorProvider::Key::color;
        static inline const QString &lineWidth = HistoryTrace::Key::lineWidth;

        static inline const QString legacyThick = QStringLiteral("Thick");
    };
    using Names = TwoSignalTrace::Names;

    // The time in which the previous value's weight falls to 1 %.
    static constexpr double smoothingTime = 0.3;

    CorrelationMeterTrace();
    ~CorrelationMeterTrace() override;

    QColor color() const override { return color_; }
    void setColor(const QColor &color);
    // Points, kept within 0 ... widestLine; NaN is ignored.
    double lineWidth() const override { return lineWidth_; }
    void setLineWidth(double width);
    QString fill() const override { return HistoryTrace::Names::fills.first(); }

    const HistoryEntries &history() const override { return history_; }
    // The values shown, oldest first: a list of numbers.
    QVariant value() const override;
    // The last smoothed value (0 after a clear).
    float previousValue() const noexcept { return previousValue_; }

    // The phase correlation coefficient of two blocks, in double precision.
    static float correlation(const float *x, const float *y, quint64 frames) noexcept;
    // The previous value's weight after a block of `frames` at `sampleRate`.
    static double smoothingFactor(quint64 frames, double sampleRate) noexcept;

    // Follows the new meter's speed and takes its block length.
    void setMeter(Meter *meter) noexcept override;
    // Analyses every pair of blocks the render completes, then shows.
    void analyze(const ZEPAudioBufferList &block) noexcept override;
    // Restarts the input, the history and the smoothing. The caller holds
    // the traces lock (see MeterTrace).
    void clear() override;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

protected:
    void takeBlocks(ZEPAudioBufferList &x, ZEPAudioBufferList &y) noexcept override;

private:
    void followSpeed();

    QColor color_;
    double lineWidth_ = 1.0;

    // Render thread, or the main thread under the traces lock.
    HistoryEntries history_;
    float previousValue_ = 0;
    bool stored_ = false;
    ZEPObservations observations_; // last: ends before the rest goes
};
