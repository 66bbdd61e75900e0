#pragma once

#include "meters/filters/Filter.h"
#include "meters/filters/MeterTraceFilter.h"
#include "meters/model/MeterTrace.h"

#include <QStringList>

#include <array>
#include <atomic>
#include <memory>

/*
    The part every trace family with a filter shares: the filter made from
    `filterClassName` (only registered Filter classes), its enabled flag,
    frequency and bandwidth, and their stored keys (current and legacy).

    Replacing the filter swaps it under the meter's traces lock, so the
    render thread never runs a filter that is being released; the old one
    is detached and released after the lock, and "filter" (then
    "filterClassName") is announced then. Families call `setSampleRate`
    first in their initialisation, `resetFilter` after making their
    buffers, and `filterBlock` once per block on their analysis channel.
*/
class FilteredMeterTrace : public MeterTrace, public MeterTraceFilter
{
public:
    struct Key : MeterTrace::Key
    {
        static inline const QString filter = QStringLiteral("filter");
        static inline const QString filterClassName = QStringLiteral("filterClassName");
        static inline const QString filterEnabled = QStringLiteral("filterEnabled");
        static inline const QString filterFrequency = QStringLiteral("filterFrequency");
        static inline const QString filterBandwidth = QStringLiteral("filterBandwidth");

        static inline const QString legacyFilter = QStringLiteral("Filter");
        static inline const QString legacyFilterClassName = QStringLiteral("class");
        static inline const QString legacyFilterEnabled = QStringLiteral("active");
        static inline const QString legacyFilterFrequency = QStringLiteral("frequency");
        static inline const QString legacyFilterBandwidth = QStringLiteral("bandwidth");
    };

    // The filter classes, in menu order.
    struct Names
    {
        static inline const QStringList filterClasses{
            QStringLiteral("LowpassFilter"),    QStringLiteral("HighpassFilter"),   QStringLiteral("BandpassFilter"),
            QStringLiteral("DCFilter"),         QStringLiteral("AWeightingFilter"), QStringLiteral("BWeightingFilter"),
            QStringLiteral("CWeightingFilter"), QStringLiteral("ITUR468Filter"),    QStringLiteral("LeqMFilter"),
            QStringLiteral("LeqKFilter"),       QStringLiteral("LeqRLBFilter")};
    };

    // Whether the filter of that class reads the trace's frequency and
    // bandwidth: the low-pass, high-pass and band-pass designs do; the
    // weightings and the DC blocker take neither.
    static bool filterReadsFrequencyAndBandwidth(const QString &className);

    static constexpr quint64 maximumFilters = 2;

    // One filter per trace, or one per signal for `filters` (1 or 2) signals.
    explicit FilteredMeterTrace(quint64 filters = 1);
    ~FilteredMeterTrace() override;

    const QString &filterClassName() const noexcept { return filterClassName_; }
    // A new name makes a new filter (none for a name of no Filter class,
    // and the trace then measures unfiltered); the same name does nothing.
    void setFilterClassName(const QString &className);
    // The first signal's filter (or the given signal's); null for none.
    ::Filter *filter(quint64 signal = 0) const noexcept
    {
        return signal < filterCount_ ? filters_[signal].get() : nullptr;
    }

    double sampleRate() const noexcept override { return MeterTrace::sampleRate(); }
    bool isFilterEnabled() const noexcept override { return filterEnabled_.load(std::memory_order_relaxed); }
    void setFilterEnabled(bool enabled);
    float filterFrequency() const noexcept override { return filterFrequency_.load(std::memory_order_relaxed); }
    // Announced on every assignment; negative values become 0, NaN is ignored.
    void setFilterFrequency(float frequency);
    float filterBandwidth() const noexcept override { return filterBandwidth_.load(std::memory_order_relaxed); }
    void setFilterBandwidth(float bandwidth);

    // Adds "filterEnabled", "filterClassName", "filterFrequency", "filterBandwidth".
    QVariantMap properties() const override;
    // Reads those keys, then an older "Filter" dictionary (which wins).
    void setProperties(const QVariantMap &properties) override;
    // Clears the filter's state; the caller holds the traces lock (see MeterTrace).
    void clear() override;

    // The class an older document's filter name stands for.
    static QString classNameForLegacyFilterName(const QString &storedName);

protected:
    void resetFilter() noexcept;
    // Filters one signal's block. Render thread, under the traces lock.
    void filterBlock(float *samples, quint64 frames, quint64 signal = 0) noexcept;

private:
    void readLegacyFilter(const QVariantMap &legacy);

    QString filterClassName_;
    using Filters = std::array<std::shared_ptr<::Filter>, maximumFilters>;
    Filters filters_;
    quint64 filterCount_ = 1;
    std::atomic<bool> filterEnabled_{false};
    std::atomic<float> filterFrequency_{0.0f};
    std::atomic<float> filterBandwidth_{0.0f};
};
