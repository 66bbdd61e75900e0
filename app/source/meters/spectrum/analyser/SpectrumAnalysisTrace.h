#pragma once

#include "meters/layers/base/TraceAppearance.h"
#include "meters/measure/DisplayChannels.h"
#include "meters/measure/SpectrumTraceDrawing.h"
#include "meters/settings/Ballistic.h"
#include "meters/spectrum/analyser/SpectrumFrontEndTrace.h"

#include <QColor>

#include <optional>
#include <vector>

class SpectrumAveraging;
class SpectrumBandLayout;

/*
    What the spectrum analyser's, the high-end and the low-end traces add
    to the front end: the transform's bins gathered into bands (the
    kind's own band step), then smoothed band by band, by a moving or
    endless average when `averaging` is set, else by the ballistic.
    `displayBuffer` holds one linear amplitude per band; a full-scale
    sine reads 1 in a band that holds it, whatever the window.

    Stored keys beyond the front end's: "ballistic" (identifier),
    "averaging" (seconds; 0 the ballistic, infinity since the last
    reset), "speed" (overlap: speed/2 of each block is analysed again),
    "style", "fill", "lineWidth", "color"; older documents' "Ballistics",
    "Average", "Style", "Fill" (integers) and "Thick". Values from
    documents are held where the analysis stays bounded: speed 0 to 1,
    averaging 0 to a minute or infinite.

    The band buffers are made once at their full capacity and only their
    length (the band count, announced as "bandCount") changes, so the
    display reads them without a lock. A new layout or averaging is made
    outside the traces lock and swapped in under it.
*/
class SpectrumAnalysisTrace : public SpectrumFrontEndTrace, public MeterTraceColorProvider
{
public:
    struct Key : SpectrumFrontEndTrace::Key, SpectrumTraceDrawing::Key
    {
        static inline const QString &ballistic = Ballistic::Key::traceBallistic;
        static inline const QString &legacyBallistic = Ballistic::Key::legacyTraceBallistic;
    };

    struct Names : SpectrumFrontEndTrace::Names
    {
        static inline const QStringList &styles = SpectrumTraceNames::styles;
        static inline const QStringList &fills = SpectrumTraceNames::fills;
    };

    // The longest averaging time short of infinity, in seconds.
    static constexpr float maximumAveraging = 60;

    ~SpectrumAnalysisTrace() override;

    const std::shared_ptr<Ballistic> &ballistic() const noexcept { return ballistic_; }
    void setBallistic(const std::shared_ptr<Ballistic> &ballistic);
    float averaging() const noexcept { return averaging_.load(std::memory_order_relaxed); }
    // Negative and not-a-number give 0; finite times are held within
    // maximumAveraging; restarts the averaging.
    void setAveraging(float seconds);
    double speed() const noexcept { return speed_.load(std::memory_order_relaxed); }
    // Held within 0 .. 1; not-a-number is ignored.
    void setSpeed(double speed);
    const QString &style() const noexcept { return style_; }
    void setStyle(const QString &style);
    const QString &fill() const noexcept { return fill_; }
    void setFill(const QString &fill);
    double lineWidth() const noexcept { return lineWidth_; }
    void setLineWidth(double lineWidth);
    QColor color() const override { return color_; }
    void setColor(const QColor &color);

    // Bands shown (the display buffer's length) and the most there can be.
    quint64 bandCount() const noexcept { return display_->frames(); }
    quint64 bandCapacity() const noexcept { return display_->frameCapacity(); }
    // One linear amplitude per band; the same buffer for the trace's life.
    const ZEPAudioBufferList &displayBuffer() const noexcept { return *display_; }
    // The display as each analysis leaves it, for the drawing to read
    // without a lock while the render thread works on the next.
    const DisplayChannels &shownBands() const noexcept { return shown_; }
    // The display's values as a list of floats.
    QVariant value() const override;

    void analyze(const ZEPAudioBufferList &block) noexcept override;
    // Zeroes the display, the bands, the averaging and what was gathered.
    void clear() override;

protected:
    SpectrumAnalysisTrace(unsigned defaultResolution, unsigned maximumResolution, quint64 bandCapacity,
                          const QString &defaultStyle);

    // The band count for an FFT of fftLength samples (capped by the
    // caller); none to keep the current one. Main thread.
    virtual std::optional<quint64> bandCountFor(quint64 fftLength) const = 0;
    // The band step: `count` bands of an FFT of fftLength samples, worked
    // out once for every analysis until the next layout. Main thread.
    virtual std::unique_ptr<SpectrumBandLayout> layBands(quint64 count, quint64 fftLength) const = 0;
    // Whether a new band layout starts the display from zero.
    virtual bool clearsDisplayOnNewLayout() const noexcept { return false; }

    // Lays the bands out again (the grid or what it follows changed) and
    // restarts the averaging; a new grid (`Restart::display`) also starts
    // the display from zero, since its bands stand for other frequencies
    // than those the display holds. Main thread.
    enum class Restart
    {
        averaging,
        display
    };
    void relayBands(Restart restart = Restart::averaging);
    // Works the band edges out again for the same bands (what they follow
    // changed, not their count); the display and averaging go on. Main
    // thread.
    void relayBandEdges();
    void transformDidChange() override { relayBands(); }
    void addKindProperties(QVariantMap &properties) const override;
    void setKindProperties(const QVariantMap &properties) override;

private:
    void rebuildAveraging();
    void applyLayout(quint64 bands, bool clearsDisplay) noexcept;
    // Steps the display toward the bands by the ballistic over one block.
    void stepBallistic(const float *bands, quint64 count, double interval) noexcept;

    std::shared_ptr<Ballistic> ballistic_;
    std::atomic<float> averaging_{0.0f};
    std::atomic<double> speed_{0.0};
    QString style_;
    QString fill_;
    double lineWidth_ = 1.0;
    QColor color_;

    std::shared_ptr<ZEPAudioBufferList> bands_;
    std::shared_ptr<ZEPAudioBufferList> display_;
    DisplayChannels shown_;
    std::unique_ptr<SpectrumAveraging> averager_;
    std::unique_ptr<SpectrumBandLayout> layout_;
    std::vector<double> peakTimes_;
    Ballistic::Steps steps_;
};
