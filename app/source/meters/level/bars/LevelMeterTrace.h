#pragma once

#include "meters/measure/LevelPipelineTrace.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <limits>

/*
    The trace of the bar level meter: one level (peak, RMS, AES17, average
    or full-scale lamp), smoothed by its ballistic, drawn in one bar of its
    LevelMeter with a style ("solidBar", "peakBar", "triangle",
    "overLight") and a gradient. Defaults: the "mono" bundle, "sum", 0 dB,
    "peak", ballistic "digital", a 1000 Hz low-pass of 2 octaves switched
    off, "solidBar", gradient "default".

    Stored keys beyond the road's: "barIdentifier" and "style"; older
    documents' "barIndex" (resolved against the meter's bars whenever the
    trace joins a meter; an index beyond the bars gives no bar) and "type".
    Main thread except `analyze`.
*/
class LevelMeterTrace : public LevelPipelineTrace
{
    METER_TRACE_CLASS(LevelMeterTrace)

public:
    struct Key : LevelPipelineTrace::Key
    {
        static inline const QString barIdentifier = QStringLiteral("barIdentifier");
        static inline const QString style = QStringLiteral("style");

        static inline const QString legacyBarIndex = QStringLiteral("barIndex");
        static inline const QString legacyStyle = QStringLiteral("type");
    };

    // The menus' names, in menu order (older documents number them so).
    struct Names : LevelPipelineTrace::Names
    {
        static inline const QStringList measurements{QStringLiteral("peak"), QStringLiteral("rms"),
                                                     QStringLiteral("aes17"), QStringLiteral("average"),
                                                     QStringLiteral("fullScale")};
        static inline const QStringList styles{QStringLiteral("solidBar"), QStringLiteral("peakBar"),
                                               QStringLiteral("triangle"), QStringLiteral("overLight")};
    };

    LevelMeterTrace();

    const QString &barIdentifier() const noexcept { return barIdentifier_; }
    void setBarIdentifier(const QString &identifier);
    const QString &style() const noexcept { return style_; }
    void setStyle(const QString &style);

    // The base, then the older bar index resolved against the meter's bars.
    void setMeter(Meter *meter) noexcept override;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

protected:
    const QStringList &legacyMeasurements() const override;

private:
    static constexpr quint64 noBarIndex = quint64(std::numeric_limits<qint64>::max());

    QString barIdentifier_;
    QString style_;
    quint64 barIndex_ = noBarIndex;
};
