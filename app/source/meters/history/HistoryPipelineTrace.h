#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/layers/base/TraceAppearance.h"
#include "meters/layers/history/HistoryTrace.h"
#include "meters/measure/LevelPipelineTrace.h"
#include "meters/model/HistoryEntries.h"

#include <QStringList>

/*
    A history family trace on the level road: the road's settings, the
    history it appends to, its fill and line width, and a restart of the
    history whenever one of its meter's `restartKeys` changes (the speed at
    least) and when it joins a meter. Its value is the newest entry shown.

    Stored keys beyond the road's: "fill" (a name, or an older document's
    number 0-3), "lineWidth"; an older "Thick" (true 2, false 1) wins over
    "lineWidth". Fill "none", line width 1. Its line, fill and marker take
    their colours from its gradient. Main thread except `analyze`.
*/
class HistoryPipelineTrace : public LevelPipelineTrace, public HistoryTrace, public MeterTraceGradientProvider
{
public:
    struct Key : LevelPipelineTrace::Key, HistoryTrace::Key
    {
        static inline const QString legacyThick = QStringLiteral("Thick");
    };
    struct Names : LevelPipelineTrace::Names, HistoryTrace::Names
    {};

    ~HistoryPipelineTrace() override;

    const HistoryEntries &history() const override { return history_; }
    QString fill() const override { return fill_; }
    // One of Names::fills; any other is refused.
    void setFill(const QString &fill);
    double lineWidth() const override { return lineWidth_; }
    // Kept within 0 to widestLine; a width that is not a number is refused.
    void setLineWidth(double lineWidth);

    // The gradient that colours the line, the fill and the marker.
    std::shared_ptr<Gradient> gradient() const override { return LevelPipelineTrace::gradient(); }

    // The newest entry shown, as a float number.
    QVariant value() const override { return history_.newestEntry(); }

    // The base's, then restarts and follows the new meter's restart keys.
    void setMeter(Meter *meter) noexcept override;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

protected:
    HistoryPipelineTrace(const QString &defaultBallistic, const QString &defaultGradient);

    // The meter keys whose change restarts the history.
    virtual QStringList restartKeys() const;
    // Empties the history and what is gathered for the next entry; runs
    // under the traces lock.
    virtual void restartEntries() noexcept;
    // The trace area's width of the meter (0 without a history meter).
    double meterWidth() const noexcept;

    HistoryEntries history_;

private:
    QString fill_;
    double lineWidth_ = 1;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
