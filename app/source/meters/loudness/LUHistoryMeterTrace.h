#pragma once

#include "meters/layers/history/HistoryTrace.h"
#include "meters/loudness/LoudnessTrace.h"
#include "meters/model/HistoryEntries.h"

/*
    A trace of the loudness history (LUHistoryMeter): the loudness
    measurement of the dial's trace, and after every 100 ms step the
    result appended to its history as the amplitude 10^(LU / 20) (0 stands
    for nothing measured yet). A graph rebuild at the same rate keeps
    both; `clear` forgets both. Its value is the newest
    entry shown.

    Stored keys beyond the loudness keys: "fill" (a name, or an older
    document's number 0-3), "lineWidth"; an older "Thick" (true 2, false
    1) wins over "lineWidth". Gradient "green" by default. Main thread
    except `analyze`.
*/
class LUHistoryMeterTrace : public LoudnessTrace, public HistoryTrace
{
    METER_TRACE_CLASS(LUHistoryMeterTrace)

public:
    struct Key : LoudnessTrace::Key, HistoryTrace::Key
    {
        static inline const QString legacyThick = QStringLiteral("Thick");
    };
    struct Names : LoudnessTrace::Names, HistoryTrace::Names
    {};

    // The widest line a trace draws, in points.
    static constexpr double widestLine = 16;

    LUHistoryMeterTrace();

    const HistoryEntries &history() const override { return history_; }
    QString fill() const override { return fill_; }
    // One of Names::fills; any other is refused.
    void setFill(const QString &fill);
    double lineWidth() const override { return lineWidth_; }
    // Kept within 0 to widestLine; a width that is not a number is refused.
    void setLineWidth(double lineWidth);

    // The newest entry shown (an amplitude), as a float number.
    QVariant value() const override { return history_.newestEntry(); }
    // The measurement's and the history's. The caller holds the traces lock.
    void clear() override;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

protected:
    void didStep(float loudness) noexcept override;

private:
    HistoryEntries history_;
    QString fill_;
    double lineWidth_ = 1;
};
