#pragma once

#include "meters/layers/base/TraceAppearance.h"
#include "meters/measure/DisplayChannels.h"
#include "meters/measure/SpectrumTraceDrawing.h"
#include "meters/measure/SpectrumTraceNames.h"
#include "meters/measure/TwoSignalTrace.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <vector>

class SpectrumAveraging;
class SpectrumTransform;
struct SpectrumBinSpan;

/*
    What the transfer traces share: the two-signal input (TwoSignalTrace)
    cut into frames of N = 2^resolution samples of both signals, the
    undelayed one ending at the due frame and the delayed one reaching
    back by the delay (rounded to the nearest frame); successive frames
    start N - trunc(N x speed / 2) frames apart. Both frames are windowed
    and transformed; the kind turns the two spectra into one value per
    bin (`analyzeBins`), the bins are gathered into the bands of the grid
    ("interpolation": 0 one band per bin, 15, 25, 31 the band tables, any
    other c bands per octave; at most bandCapacity bands), and the kind
    shows the bands (`showBands`), averaged over `averaging` seconds when
    it averages (its averaging channels: the mean is taken over the spectra
    stored so far, infinity averages since the last restart).

    Settings are held where the analysis stays bounded: the resolution
    within 1 .. 16 (others are refused), the speed within 0 .. 1 (not a
    number is ignored), the averaging at 0 (off) for negative or
    not-a-number times. A new resolution or window is planned outside the
    traces lock and swapped in under it with the rings restarted; a new
    grid, averaging or rate swaps in a new band layout.

    The display is made once at its full capacity and only its length
    (the band count, announced as "bandCount") changes, so layers read it
    without a lock.

    Stored keys (besides the two-signal input's): "resolution",
    "interpolation", "windowType", "speed", "style", "fill", "lineWidth",
    "color", and "averaging" for a kind that averages; older documents'
    "Average", "Style", "Fill" (integers) and "Thick".
*/
class TransferMeterTrace : public TwoSignalTrace, public MeterTraceColorProvider
{
public:
    struct Key : TwoSignalTrace::Key, SpectrumTraceDrawing::Key
    {
        static inline const QString resolution = QStringLiteral("resolution");
        static inline const QString interpolation = QStringLiteral("interpolation");
        static inline const QString windowType = QStringLiteral("windowType");
    };

    struct Names : TwoSignalTrace::Names
    {
        static inline const QStringList &windowTypes = SpectrumTraceNames::windowTypes;
        static inline const QStringList &styles = SpectrumTraceNames::styles;
        static inline const QStringList &fills = SpectrumTraceNames::fills;
    };

    static constexpr unsigned minimumResolution = 1;
    static constexpr unsigned maximumResolution = 16;
    static constexpr quint64 longestFrame = quint64(1) << maximumResolution;
    static constexpr quint64 bandCapacity = longestFrame / 2;

    ~TransferMeterTrace() override;

    unsigned resolution() const noexcept { return resolution_; }
    // Outside minimumResolution .. maximumResolution the resolution stays.
    void setResolution(qint64 resolution);
    const QString &windowType() const noexcept { return windowType_; }
    // An unknown name gives the rectangular window.
    void setWindowType(const QString &windowType);
    unsigned interpolation() const noexcept { return interpolation_; }
    // A negative code is refused.
    void setInterpolation(qint64 interpolation);
    double speed() const noexcept { return speed_.load(std::memory_order_relaxed); }
    void setSpeed(double speed);
    bool averages() const noexcept { return averagedChannels_ > 0; }
    float averaging() const noexcept { return averaging_; }
    void setAveraging(float seconds);
    const QString &style() const noexcept { return style_; }
    void setStyle(const QString &style);
    const QString &fill() const noexcept { return fill_; }
    void setFill(const QString &fill);
    double lineWidth() const noexcept { return lineWidth_; }
    void setLineWidth(double lineWidth);
    QColor color() const override { return color_; }
    void setColor(const QColor &color);

    quint64 fftLength() const noexcept { return quint64(1) << resolution_; }
    quint64 bandCount() const noexcept { return display_.frames(); }
    // The values shown, one per band; the same storage for the trace's life.
    const DisplayChannels &display() const noexcept { return display_; }
    // The display's values as a list of numbers.
    QVariant value() const override;

    [[nodiscard]] bool initializeForSampleRate(double sampleRate, quint64 maxFrames,
                                               ZEPErrorRef *error = nullptr) override;
    // Zeroes the rings, the display and the averages. The caller holds the
    // traces lock (see MeterTrace).
    void clear() override;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

protected:
    // `averagedChannels` values per band averaged over time (0: none).
    explicit TransferMeterTrace(quint64 averagedChannels);

    // One value per bin k = 0 .. bins - 1 of the two spectra (bin 0 is the
    // DC term alone) into `values`, or into the kind's own store. Render
    // thread.
    virtual void analyzeBins(const SpectrumTransform &x, const SpectrumTransform &y, float *values,
                             quint64 bins) noexcept = 0;
    // The value of a band (or of one bin, for the raw-bin grid) over the
    // bins' values.
    virtual float bandValue(const SpectrumBinSpan &span, const float *values) const noexcept = 0;
    // Shows `count` band values. Render thread.
    virtual void showBands(const float *bands, quint64 count) noexcept = 0;
    // Forgets what the kind summed (under the traces lock).
    virtual void restartSums() noexcept {}

    // Averages `count` values of one averaging channel into `mean`, or
    // copies them when the averaging is off. Render thread.
    void average(quint64 channel, const float *values, float *mean, quint64 count) noexcept;
    // Whether `average` averages (else it copies). Render thread.
    bool isAveragingNow() const noexcept;
    void show(const float *values, quint64 count) noexcept { display_.write(0, values, count); }

    void takeBlocks(ZEPAudioBufferList &x, ZEPAudioBufferList &y) noexcept override;
    quint64 hopLength() const noexcept override;

private:
    struct Transforms;
    struct Layout;
    void rebuildTransforms();
    void rebuildLayout();
    std::unique_ptr<Layout> makeLayout(quint64 fftLength) const;
    void fillBands(const Layout &layout, const float *values) noexcept;

    const quint64 averagedChannels_;
    unsigned resolution_ = 0;
    QString windowType_;
    unsigned interpolation_ = 0;
    std::atomic<double> speed_{0.0};
    float averaging_ = 0;
    QString style_;
    QString fill_;
    double lineWidth_ = 1.0;
    QColor color_;

    // Swapped under the traces lock; used by the render thread.
    std::unique_ptr<Transforms> transforms_;
    std::unique_ptr<Layout> layout_;
    // Made once at their full size.
    std::vector<float> bins_;
    std::vector<float> bands_;
    DisplayChannels display_{1, bandCapacity};
};
