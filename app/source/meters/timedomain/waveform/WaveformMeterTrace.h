#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/layers/base/TraceAppearance.h"
#include "meters/measure/BundleSignalTrace.h"
#include "meters/model/HistoryEntries.h"
#include "meters/model/TraceBuffers.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>

class ZEPAudioBufferList;

/*
    One trace of the scrolling waveform: its bundle's signal (combined,
    gained, filtered) cut into blocks of the meter's frames per entry,
    each block one entry of an upper and a lower value in the two
    histories the view draws: "peak" the block's largest and smallest
    sample, "rms", "aes17" and "average" the block's reading of that name
    (the framework's: ZEPAudioBufferList) and its negative. Another
    measurement name stores silence. A render that completes several
    blocks stores them all and shows the newest `width` entries once.

    A change of the meter's speed, and `clear`, restart the histories
    and the block (under the traces lock).

    Stored keys (besides the signal's): "measurement" (else an older
    "Measurement" 0-3), "color" ({"red", "green", "blue", "alpha"}). All
    are observable; the measurement is read on the render thread at the
    next block.
*/
class WaveformMeterTrace : public BundleSignalTrace, public MeterTraceColorProvider
{
    METER_TRACE_CLASS(WaveformMeterTrace)

public:
    struct Key : BundleSignalTrace::Key
    {
        static inline const QString measurement = QStringLiteral("measurement");
        static inline const QString &color = MeterTraceColorProvider::Key::color;

        static inline const QString legacyMeasurement = QStringLiteral("Measurement");
    };

    // The menus' names, in the order of the menus and of older documents'
    // numbers.
    struct Names : BundleSignalTrace::Names
    {
        static inline const QStringList measurements{QStringLiteral("peak"), QStringLiteral("rms"),
                                                     QStringLiteral("aes17"), QStringLiteral("average")};
    };

    WaveformMeterTrace();
    ~WaveformMeterTrace() override;

    const QString &measurement() const noexcept { return measurement_; }
    void setMeasurement(const QString &measurement);
    QColor color() const override { return color_; }
    void setColor(const QColor &color);

    // The entries shown: the upper and the lower values, oldest first.
    const HistoryEntries &upperHistory() const noexcept { return upper_; }
    const HistoryEntries &lowerHistory() const noexcept { return lower_; }
    // The entries shown: a list of the upper and a list of the lower values.
    QVariant value() const override;

    // Follows the new meter's speed.
    void setMeter(Meter *meter) noexcept override;
    // Restarts the histories and the block. The caller holds the traces
    // lock (see MeterTrace).
    void clear() override;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

protected:
    void takeSignal(ZEPAudioBufferList &signal, double interval) noexcept override;

private:
    // Stores the entry of the complete block.
    void storeEntry() noexcept;
    void restartEntries() noexcept;

    QString measurement_;
    std::atomic<TraceBuffer::Measurement> parsedMeasurement_{TraceBuffer::Measurement::Peak};
    QColor color_;

    // Render thread, or the main thread under the traces lock.
    std::shared_ptr<ZEPAudioBufferList> block_;
    quint64 blockCursor_ = 0;
    HistoryEntries upper_;
    HistoryEntries lower_;
    ZEPObservations observations_; // last: ends before the rest goes
};
