#pragma once

#include "meters/layers/base/TraceAppearance.h"
#include "meters/model/Meter.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

/*
    What the meters that draw spectra over a frequency axis share (the
    spectrum family's and the transfer family's): the sizes of the trace-name
    labels and of the rulers ("labelSize", "rulerSize": "none", "small",
    "medium", "large"), their frequency range's bounds, and the keys of
    older documents: the sizes as "showLabels" and "showRulers" with one
    "textSize" (9 small, 10 medium, 12 large), and the analysis settings
    that older documents kept for the whole meter ("Window" as a code,
    "Resolution", "Interpolation", "Weighting" as a boolean for "pink",
    "overlap"), which each meter hands to its traces.

    Frequencies are held within 1 Hz .. maximumFrequencyBound (not a
    number is ignored): the grids and rulers take their logarithms, and
    the traces' band counts follow them. Main thread.
*/
class SpectrumFamilyMeter : public Meter, public MeterLabelSizeProvider
{
public:
    struct Key : Meter::Key
    {
        static inline const QString &labelSize = MeterLabelSizeProvider::Key::labelSize;
        static inline const QString rulerSize = QStringLiteral("rulerSize");
        static inline const QString minimumFrequency = QStringLiteral("minimumFrequency");
        static inline const QString maximumFrequency = QStringLiteral("maximumFrequency");
        static inline const QString minimumAmplitude = QStringLiteral("minimumAmplitude");
        static inline const QString maximumAmplitude = QStringLiteral("maximumAmplitude");
        static inline const QString showGrid = QStringLiteral("showGrid");
        static inline const QString gridType = QStringLiteral("gridType");
        static inline const QString legacyGridType = QStringLiteral("Grid Type");

        static inline const QString legacyMinimumFrequency = QStringLiteral("Start Frequency");
        static inline const QString legacyMaximumFrequency = QStringLiteral("End Frequency");
        static inline const QString legacyMinimumAmplitude = QStringLiteral("Amplitude Low");
        static inline const QString legacyMaximumAmplitude = QStringLiteral("Amplitude High");
        static inline const QString legacyShowLabels = QStringLiteral("showLabels");
        static inline const QString legacyShowRulers = QStringLiteral("showRulers");
        static inline const QString legacyTextSize = QStringLiteral("textSize");
        static inline const QString legacyWindow = QStringLiteral("Window");
        static inline const QString legacyResolution = QStringLiteral("Resolution");
        static inline const QString legacyInterpolation = QStringLiteral("Interpolation");
        static inline const QString legacyWeighting = QStringLiteral("Weighting");
        static inline const QString legacyOverlap = QStringLiteral("overlap");
    };

    struct Names
    {
        static inline const QStringList sizes{QStringLiteral("none"), QStringLiteral("small"), QStringLiteral("medium"),
                                              QStringLiteral("large")};
        // In the order of older documents' "Grid Type" numbers, then "none".
        static inline const QStringList gridTypes{QStringLiteral("logarithmic"), QStringLiteral("linear"),
                                                  QStringLiteral("critical"), QStringLiteral("musical"),
                                                  QStringLiteral("none")};
    };

    static constexpr double minimumFrequencyBound = 1;
    static constexpr double maximumFrequencyBound = 384000;

    QString labelSize() const override { return labelSize_; }
    void setLabelSize(const QString &labelSize);
    const QString &rulerSize() const noexcept { return rulerSize_; }
    void setRulerSize(const QString &rulerSize);

    // The analysis settings an older document kept for the whole meter.
    struct LegacyAnalysis
    {
        std::optional<QString> windowType;
        std::optional<qint64> resolution;
        std::optional<qint64> interpolation;
        std::optional<QString> weighting;
        // "overlap" as read; each meter turns it into a speed its way.
        std::optional<double> overlap;
    };
    static LegacyAnalysis legacyAnalysis(const QVariantMap &properties);

    // The grid type a stored meter names: "gridType", then an older
    // "showGrid" (off gives "none") with its "Grid Type" number (0
    // logarithmic, 1 linear, 2 critical, 3 musical; others name none).
    static std::optional<QString> storedGridType(const QVariantMap &properties);
    // A frequency held within the bounds; none for not-a-number.
    static std::optional<double> heldFrequency(double frequency) noexcept;
    // A stored number read in single precision, the current key first.
    static std::optional<double> storedNumber(const QVariantMap &properties, const QString &key,
                                              const QString &legacyKey);

protected:
    SpectrumFamilyMeter() = default;

    // Sets the sizes from the current keys, then from the older ones.
    void readSizes(const QVariantMap &properties);
    // Stores a frequency held within the bounds (not-a-number is ignored).
    void setFrequency(double &field, double frequency, const QString &key);
    // Hands the number stored under the key (else the older key), read in
    // single precision, to `set`; nothing when both are absent.
    template <class Set>
    static void readNumber(const QVariantMap &properties, const QString &key, const QString &legacyKey, Set &&set)
    {
        if (auto number = storedNumber(properties, key, legacyKey))
            set(*number);
    }
    // Hands an older document's meter-wide window, resolution and
    // weighting to every trace of the class, with what the meter adds
    // (`more`: the grid code, the overlap) between them.
    template <class Trace, class More>
    void handLegacyAnalysis(const LegacyAnalysis &legacy, More &&more)
    {
        forEachTrace<Trace>([&](Trace &trace) {
            if (legacy.windowType)
                trace.setWindowType(*legacy.windowType);
            if (legacy.resolution)
                trace.setResolution(*legacy.resolution);
            more(trace);
            if (legacy.weighting)
                trace.setWeighting(*legacy.weighting);
        });
    }
    // Hands the analysis settings to every trace of the class, in order.
    template <class Trace, class Apply>
    void forEachTrace(Apply &&apply)
    {
        for (const auto &entry : traces())
            if (auto *trace = dynamic_cast<Trace *>(entry.get()))
                apply(*trace);
    }

private:
    QString labelSize_;
    QString rulerSize_;
};
