#pragma once

#include "foundation/system/ZEPClassRegistry.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cmath>
#include <memory>

class ZEPSpectralEQAudioProcessor;

/*
    One shaping element of the spectral equaliser: a linear gain for any
    frequency. The processor multiplies the gains of its enabled bands bin
    by bin into the response it asks of its filters. The base band is
    flat; the five kinds below derive from it. Ramps of the bandpass and
    the shelves are straight lines in decibels over log frequency.

    A band is recreated from its stored dictionary by the class name in it
    ("class"), among the registered band classes only. Its setters keep
    their values in range (listed per kind), for stored values too.

    Threads: fields may be set from any thread (they are atomic); a band
    does not tell its processor, whose `update` reads the bands.
*/
class ZEPSpectralEQAudioProcessorBand
{
public:
    struct Key
    {
        static inline const QString className = QStringLiteral("class");
        static inline const QString enabled = QStringLiteral("enabled");
        static inline const QString frequency = QStringLiteral("frequency");
        static inline const QString slope = QStringLiteral("slope");
        static inline const QString scalar = QStringLiteral("scalar");
        static inline const QString width = QStringLiteral("width");
        static inline const QString spread = QStringLiteral("spread");
    };

    ZEPSpectralEQAudioProcessorBand() = default;
    virtual ~ZEPSpectralEQAudioProcessorBand() = default;
    ZEPSpectralEQAudioProcessorBand(const ZEPSpectralEQAudioProcessorBand &) = delete;
    ZEPSpectralEQAudioProcessorBand &operator=(const ZEPSpectralEQAudioProcessorBand &) = delete;

    virtual QString className() const { return QStringLiteral("ZEPSpectralEQAudioProcessorBand"); }

    // A band of the registered class named by "class", given the
    // dictionary; null for a missing or unknown class name.
    static std::shared_ptr<ZEPSpectralEQAudioProcessorBand> bandWithProperties(const QVariantMap &properties);

    // The linear gain at `frequency` Hz; 1 for the base.
    virtual double scalarForFrequency(double frequency) const;

    // "class", "enabled" and the kind's fields.
    virtual QVariantMap properties() const;
    // Applies each key that is present with a value of the right type.
    virtual void setProperties(const QVariantMap &properties);

    bool isEnabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) noexcept { enabled_.store(enabled, std::memory_order_relaxed); }
    // The processor the band was added to; not owned.
    ZEPSpectralEQAudioProcessor *processor() const noexcept { return processor_.load(std::memory_order_relaxed); }
    void setProcessor(ZEPSpectralEQAudioProcessor *processor) noexcept
    {
        processor_.store(processor, std::memory_order_relaxed);
    }

private:
    std::atomic<bool> enabled_{true};
    std::atomic<ZEPSpectralEQAudioProcessor *> processor_{nullptr};
};

using ZEPSpectralEQAudioProcessorBandRegistry = ZEPClassRegistry<ZEPSpectralEQAudioProcessorBand>;

// Inside a band class's body: its class name.
#define ZEP_SPECTRAL_EQ_BAND_CLASS(Name)                                                                               \
public:                                                                                                                \
    QString className() const override                                                                                 \
    {                                                                                                                  \
        return QStringLiteral(#Name);                                                                                  \
    }

// A frequency and a slope: the low- and high-pass kinds.
class ZEPSpectralEQAudioProcessorBandSloped : public ZEPSpectralEQAudioProcessorBand
{
public:
    double frequency() const noexcept { return frequency_.load(std::memory_order_relaxed); }
    // Below 0 becomes 0.
    void setFrequency(double frequency) noexcept;
    double slope() const noexcept { return slope_.load(std::memory_order_relaxed); }
    // Stored as given.
    void setSlope(double slope) noexcept { slope_.store(slope, std::memory_order_relaxed); }

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

private:
    std::atomic<double> frequency_{1000};
    std::atomic<double> slope_{0.25};
};

// 1 up to `frequency`, then falling as (frequency / f)^(4 slope): slope
// 0.25 falls 6 dB per octave.
class ZEPSpectralEQAudioProcessorBandLowpass : public ZEPSpectralEQAudioProcessorBandSloped
{
    ZEP_SPECTRAL_EQ_BAND_CLASS(ZEPSpectralEQAudioProcessorBandLowpass)

public:
    double scalarForFrequency(double frequency) const override;
};

// 1 from `frequency` up, below it (max(f, 0.01) / frequency)^(4 slope).
class ZEPSpectralEQAudioProcessorBandHighpass : public ZEPSpectralEQAudioProcessorBandSloped
{
    ZEP_SPECTRAL_EQ_BAND_CLASS(ZEPSpectralEQAudioProcessorBandHighpass)

public:
    double scalarForFrequency(double frequency) const override;
};

// `scalar` at `frequency`, back to 1 `width` octaves away on either side;
// `spread` is the share of each side that stays flat at `scalar`.
class ZEPSpectralEQAudioProcessorBandBandpass : public ZEPSpectralEQAudioProcessorBand
{
    ZEP_SPECTRAL_EQ_BAND_CLASS(ZEPSpectralEQAudioProcessorBandBandpass)

public:
    double frequency() const noexcept { return frequency_.load(std::memory_order_relaxed); }
    // Below 0 becomes 0.
    void setFrequency(double frequency) noexcept;
    double scalar() const noexcept { return scalar_.load(std::memory_order_relaxed); }
    // Stored as its absolute value.
    void setScalar(double scalar) noexcept { scalar_.store(std::fabs(scalar), std::memory_order_relaxed); }
    double width() const noexcept { return width_.load(std::memory_order_relaxed); }
    // Stored as its absolute value.
    void setWidth(double width) noexcept { width_.store(std::fabs(width), std::memory_order_relaxed); }
    double spread() const noexcept { return spread_.load(std::memory_order_relaxed); }
    // Clamped to [0, 1].
    void setSpread(double spread) noexcept;

    double scalarForFrequency(double frequency) const override;
    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

private:
    std::atomic<double> frequency_{1000};
    std::atomic<double> scalar_{1};
    std::atomic<double> width_{1};
    std::atomic<double> spread_{0};
};

// A frequency, a scalar and a slope: the shelves. The transition spans a
// factor of 4^slope in frequency.
class ZEPSpectralEQAudioProcessorBandShelf : public ZEPSpectralEQAudioProcessorBand
{
public:
    double frequency() const noexcept { return frequency_.load(std::memory_order_relaxed); }
    // Below 0 becomes 0.
    void setFrequency(double frequency) noexcept;
    double scalar() const noexcept { return scalar_.load(std::memory_order_relaxed); }
    // Stored as its absolute value.
    void setScalar(double scalar) noexcept { scalar_.store(std::fabs(scalar), std::memory_order_relaxed); }
    double slope() const noexcept { return slope_.load(std::memory_order_relaxed); }
    // Below 0 becomes 0.
    void setSlope(double slope) noexcept;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

protected:
    // The transition's width as a frequency factor: 4^slope.
    double transitionFactor() const noexcept;

private:
    std::atomic<double> frequency_{1000};
    std::atomic<double> scalar_{1};
    std::atomic<double> slope_{0.5};
};

// `scalar` up to `frequency`, 1 above frequency x 4^slope.
class ZEPSpectralEQAudioProcessorBandLowShelf : public ZEPSpectralEQAudioProcessorBandShelf
{
    ZEP_SPECTRAL_EQ_BAND_CLASS(ZEPSpectralEQAudioProcessorBandLowShelf)

public:
    double scalarForFrequency(double frequency) const override;
};

// 1 below frequency / 4^slope, `scalar` from `frequency` up.
class ZEPSpectralEQAudioProcessorBandHighShelf : public ZEPSpectralEQAudioProcessorBandShelf
{
    ZEP_SPECTRAL_EQ_BAND_CLASS(ZEPSpectralEQAudioProcessorBandHighShelf)

public:
    double scalarForFrequency(double frequency) const override;
};
