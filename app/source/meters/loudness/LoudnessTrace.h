#pragma once

#include "audio/ZEPLoudnessReading.h"
#include "meters/layers/base/TraceAppearance.h"
#include "meters/loudness/LoudnessHopStream.h"
#include "meters/model/MeterTrace.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

class Bundle;

/*
    What the loudness family's traces (LUMeterTrace, LUHistoryMeterTrace)
    share: the channels of a bundle measured as loudness after BS.1770
    every 100 ms, in LU, and a gradient to colour the result with.

    The filtering is shared: a trace reads its bundle's hop sums from a
    LoudnessHopStream (the channels, the positions they take and the
    weights are its), which it takes from a trace of its meter that
    measures the same bundle at the same rate, or makes; it keeps its own
    reading of them (ZEPLoudnessReading: window, gate, value). A clear
    forgets the reading, which starts again at the stream's next hop.

    Stored keys (besides the base's): "bundle" (descriptor), "measurement"
    ("momentary", "shortTerm", "integrated"; other names are refused),
    "gradient" (identifier); an older document's "Measurement" (0, 1, 2)
    wins over "measurement".

    Threads: settings change on the main thread; the bundle (with its
    stream) and gradient are swapped, and the window restarted for a new
    measurement, under the meter's traces lock, which `analyze` runs under
    on the render thread. The measurement is read there as an atomic enum.
*/
class LoudnessTrace : public MeterTrace, public MeterTraceGradientProvider
{
public:
    struct Key : MeterTrace::Key
    {
        static inline const QString bundle = QStringLiteral("bundle");
        static inline const QString measurement = QStringLiteral("measurement");
        static inline const QString &gradient = MeterTraceGradientProvider::Key::gradient;

        static inline const QString legacyMeasurement = QStringLiteral("Measurement");
    };

    // The measurements, in menu order and in older documents' numbering.
    struct Names
    {
        static inline const QStringList measurements{QStringLiteral("momentary"), QStringLiteral("shortTerm"),
                                                     QStringLiteral("integrated")};
    };

    ~LoudnessTrace() override;

    const std::shared_ptr<Bundle> &bundle() const noexcept { return bundle_; }
    std::vector<const Bundle *> measuredBundles() const override { return {bundle_.get()}; }
    void setBundle(const std::shared_ptr<Bundle> &bundle);
    const QString &measurement() const noexcept { return measurement_; }
    // A name of Names::measurements; the same name does nothing, any other
    // is refused. A new one restarts the window (integrated blocks stay).
    void setMeasurement(const QString &measurement);
    // The user's choice of measurement (the settings' pop-up): as
    // setMeasurement, and a name that only named the trace (the kind's new
    // trace name, "Loudness") or its old measurement follows the new one,
    // so the dial's tag says what it shows. Documents keep their names.
    void chooseMeasurement(const QString &measurement);
    // The name that says what a measurement shows ("Momentary" ...).
    static QString defaultName(const QString &measurement);
    std::shared_ptr<Gradient> gradient() const override { return gradient_; }
    void setGradient(const std::shared_ptr<Gradient> &gradient);

    // The published result in LU (-96 before anything was measured).
    float loudness() const noexcept { return loudness_.load(std::memory_order_relaxed); }

    // Forgets everything measured. The caller holds the traces lock.
    void clear() override;
    // Sets the rate and readies the measurement for it (allocates).
    [[nodiscard]] bool initializeForSampleRate(double sampleRate, quint64 maxFrames,
                                               ZEPErrorRef *error = nullptr) override;
    // Measures the block. Render thread, under the traces lock.
    void analyze(const ZEPAudioBufferList &block) noexcept override;
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

    static std::optional<ZEPLoudnessReading::Kind> kindNamed(const QString &name) noexcept;

protected:
    explicit LoudnessTrace(const QString &defaultGradient);

    // After every 100 ms step, with the working result in LU. Render
    // thread, under the traces lock.
    virtual void didStep(float) noexcept {}

private:
    // The stream of a sibling trace measuring the bundle at the rate, else
    // a new one; null for a rate nothing can be measured at. Main thread.
    std::shared_ptr<LoudnessHopStream> streamFor(const std::shared_ptr<Bundle> &bundle, double sampleRate) const;
    void publish(float loudness) noexcept { loudness_.store(loudness, std::memory_order_relaxed); }

    std::shared_ptr<Bundle> bundle_;
    QString measurement_;
    std::atomic<ZEPLoudnessReading::Kind> kind_{ZEPLoudnessReading::Kind::Momentary};
    std::shared_ptr<Gradient> gradient_;
    std::shared_ptr<LoudnessHopStream> stream_;
    std::shared_ptr<ZEPLoudnessReading> reading_;
    LoudnessHopStream::Cursor cursor_;
    std::atomic<float> loudness_{ZEPLoudnessReading::nothingMeasured};
};
