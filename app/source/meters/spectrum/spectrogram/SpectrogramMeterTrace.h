#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/layers/base/TraceAppearance.h"
#include "meters/spectrum/analyser/SpectrumFrontEndTrace.h"

#include <QSize>

#include <memory>
#include <mutex>
#include <vector>

class Gradient;
class SpectrumBandLayout;

/*
    The spectrogram's trace: every transform of the front end (no
    overlap, no smoothing) becomes one new column of a scrolling picture.
    The bands on the grid `interpolation` (as the spectrum analyser's)
    are coloured by the trace's gradient at their linear amplitude; the
    newest column takes the place of the oldest, and `copyBitmap` gives
    the picture with each row running from the oldest column at the
    left to the newest at the right. Pixels are four native 16-bit
    values, red, green, blue and alpha; row 0 is the lowest band.

    The picture has one row per band (at most 32768) and
    ceil(width x s / N) columns, width being the meter's width in points
    and s its samples per point (SpectrogramMeter); at most
    maximumBitmapBytes, the oldest columns giving way. A column stands for
    N samples, `pointsPerColumn` points: drawn right-aligned at that
    width, the picture spans the time the time ruler shows and its oldest
    column is cut at the left edge. A new width, speed, resolution,
    window, grid, initialisation or `clear` starts a blank picture.

    Stored keys beyond the front end's: "interpolation" and "gradient"
    (identifier). Default N = 2048, gradient "excitement".

    Threads: as the front end; the picture is guarded by its own lock,
    taken after the traces lock. The render thread writes a column under
    it; the main thread holds it only to swap a new picture in or to copy
    the pixels out (`copyBitmap`), never while drawing or uploading.
*/
class SpectrogramMeterTrace : public SpectrumFrontEndTrace, public MeterTraceGradientProvider
{
    METER_TRACE_CLASS(SpectrogramMeterTrace)

public:
    struct Key : SpectrumFrontEndTrace::Key
    {
        static inline const QString interpolation = QStringLiteral("interpolation");
        static inline const QString &gradient = MeterTraceGradientProvider::Key::gradient;
        // Announced when a new picture starts.
        static inline const QString bitmapSize = QStringLiteral("bitmapSize");
    };

    static constexpr unsigned defaultResolution = 11;
    static constexpr unsigned largestResolution = 16;
    static constexpr quint64 bandCapacity = 32768;
    static constexpr quint64 maximumBitmapBytes = quint64(64) << 20;
    // The 16-bit values of a pixel.
    static constexpr quint64 valuesPerPixel = 4;

    SpectrogramMeterTrace();
    ~SpectrogramMeterTrace() override;

    unsigned interpolation() const noexcept { return interpolation_.load(std::memory_order_relaxed); }
    void setInterpolation(qint64 interpolation);
    std::shared_ptr<Gradient> gradient() const override { return gradient_; }
    void setGradient(const std::shared_ptr<Gradient> &gradient);

    // Columns and rows of the picture.
    QSize bitmapSize() const;
    // Copies the picture's pixels (columns x rows x 4 values, row by row)
    // and returns its size, both read together. Main thread.
    QSize copyBitmap(std::vector<quint16> &pixels) const;
    // The points one column stands for: N / samples per point.
    double pointsPerColumn() const noexcept;
    // Bands of the latest transform (linear amplitudes).
    const ZEPAudioBufferList &bandBuffer() const noexcept { return *bands_; }

    void setMeter(Meter *meter) noexcept override;
    void analyze(const ZEPAudioBufferList &block) noexcept override;
    // Empties the bands and the picture (same size) and what was gathered.
    void clear() override;

protected:
    void transformDidChange() override;
    void addKindProperties(QVariantMap &properties) const override;
    void setKindProperties(const QVariantMap &properties) override;

private:
    void relayBands();
    void rebuildBitmap();
    void writeColumn() noexcept;

    std::atomic<unsigned> interpolation_{12};
    std::shared_ptr<Gradient> gradient_;
    std::shared_ptr<ZEPAudioBufferList> bands_;
    // The rows' bins, worked out when the grid, N or the rate changes.
    std::unique_ptr<SpectrumBandLayout> layout_;
    double meterWidth_ = 0;
    double meterSpeed_ = 0;

    mutable std::mutex bitmapLock_;
    std::vector<quint16> pixels_;
    quint64 columns_ = 0;
    quint64 rows_ = 0;
    quint64 newestColumn_ = 0;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
