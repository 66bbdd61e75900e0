/*
 * Keeps one filter per signal in step with the trace's stored settings. Setters and setProperties
 * change the settings and announce them; the filters observe those announcements and recompute
 * their own coefficients. The render path only calls filterBlock, which uses whatever filter is in
 * the signal's slot, so replacing filters happens under the traces lock, with making and releasing
 * them kept outside it.
 */
#include "meters/filters/FilteredMeterTrace.h"

#include "foundation/archives/ZEPPropertyList.h"

#include <QHash>

#include <algorithm>

#include <cmath>

namespace {

// A NaN would pass through, since its comparison is false; the setters reject non-finite values
// before calling this.
float nonNegative(float value)
{
    return value < 0 ? 0.0f : value;
}

} // namespace

bool FilteredMeterTrace::filterReadsFrequencyAndBandwidth(const QString &className)
{
    return className == QLatin1String("LowpassFilter") || className == QLatin1String("HighpassFilter")
           || className == QLatin1String("BandpassFilter");
}

// Clamped to the size of the filter array: 0 becomes 1 and 5 becomes 2.
FilteredMeterTrace::FilteredMeterTrace(quint64 filters) : filterCount_(std::clamp<quint64>(filters, 1, maximumFilters))
{
}

// Filters are shared and may outlive the trace; detaching ends their observations and clears their
// raw pointer to it.
FilteredMeterTrace::~FilteredMeterTrace()
{
    // Destroyed only when no meter holds the trace: nothing renders with it.
    for (const auto &filter : filters_)
        if (filter)
            filter->setTrace(nullptr);
}

// Builds a complete replacement set first, swaps it in, then takes the old set apart. The name is
// stored before the announcements, so an observer of either key already reads the new one.
void FilteredMeterTrace::setFilterClassName(const QString &className)
{
    if (className == filterClassName_)
        return;
    const QString oldName = filterClassName_;
    filterClassName_ = className;
    Filters replaced;
    for (quint64 signal = 0; signal < filterCount_; ++signal) {
        replaced[signal] = ::Filter::filterWithClassName(className);
        // An unknown name leaves the slot null, and the swap still takes the old filter out.
        if (!replaced[signal])
            continue;
        // Attached before the swap, so the filter can read the trace's parameters from its first
        // block. With a sample rate of 0 it gets its coefficients later, when the rate is
        // announced.
        replaced[signal]->setTrace(this);
        // A trace that runs keeps its preparation: the new filter takes
        // the rate now, not at a rebuild.
        if (sampleRate() > 0)
            replaced[signal]->updateCoefficients();
    }
    // After the swap, `replaced` holds the old filters; the lock covers the exchange alone, not
    // the detaching and releasing below.
    changeUnderTracesLock([&] { filters_.swap(replaced); });
    for (auto &old : replaced) {
        if (old)
            old->setTrace(nullptr);
        old.reset();
    }
    didChangeValue(Key::filter, QVariant(), QVariant());
    didChangeValue(Key::filterClassName, oldName, className);
}

void FilteredMeterTrace::setFilterEnabled(bool enabled)
{
    setAndAnnounce(filterEnabled_, enabled, Key::filterEnabled);
}

// The low-pass, high-pass and band-pass filters observe this key, so the announcement makes them
// redesign their coefficients.
void FilteredMeterTrace::setFilterFrequency(float frequency)
{
    if (!std::isfinite(frequency)) // the filter's coefficients would be NaN
        return;
    setAndAnnounce(filterFrequency_, nonNegative(frequency), Key::filterFrequency);
}

void FilteredMeterTrace::setFilterBandwidth(float bandwidth)
{
    // An infinite or NaN bandwidth is ignored and the previous value stays, as for the frequency.
    if (!std::isfinite(bandwidth))
        return;
    setAndAnnounce(filterBandwidth_, nonNegative(bandwidth), Key::filterBandwidth);
}

QVariantMap FilteredMeterTrace::properties() const
{
    QVariantMap properties = MeterTrace::properties();
    properties.insert(Key::filterEnabled, isFilterEnabled());
    properties.insert(Key::filterClassName, filterClassName_);
    properties.insert(Key::filterFrequency, double(filterFrequency()));
    properties.insert(Key::filterBandwidth, double(filterBandwidth()));
    return properties;
}

// A key that is absent leaves its setting unchanged. The older dictionary is read last, so its
// values replace any set by the current keys.
void FilteredMeterTrace::setProperties(const QVariantMap &properties)
{
    MeterTrace::setProperties(properties);
    if (auto enabled = ZEPPlist::boolean(properties, {Key::filterEnabled}))
        setFilterEnabled(*enabled);
    if (auto className = ZEPPlist::string(properties, {Key::filterClassName}))
        setFilterClassName(*className);
    if (auto frequency = ZEPPlist::number(properties, {Key::filterFrequency}))
        setFilterFrequency(float(*frequency));
    if (auto bandwidth = ZEPPlist::number(properties, {Key::filterBandwidth}))
        setFilterBandwidth(float(*bandwidth));
    if (auto legacy = ZEPPlist::dictionary(properties, {Key::legacyFilter}))
        readLegacyFilter(*legacy);
}

// Example: "XYKFilter" loses its first two characters, and the table turns "KFilter" into
// "LeqKFilter"; "XYLowpassFilter" is not in the table and becomes "LowpassFilter".
QString FilteredMeterTrace::classNameForLegacyFilterName(const QString &storedName)
{
    // Older names carry a two-letter class prefix; a name too short to
    // carry one is taken as it is.
    const QString name = storedName.size() >= 2 ? storedName.mid(2) : storedName;
    static const QHash<QString, QString> renamed{
        {QStringLiteral("AWeightedFilter"), QStringLiteral("AWeightingFilter")},
        {QStringLiteral("BWeightedFilter"), QStringLiteral("BWeightingFilter")},
        {QStringLiteral("CWeightedFilter"), QStringLiteral("CWeightingFilter")},
        {QStringLiteral("RLBFilter"), QStringLiteral("LeqRLBFilter")},
        {QStringLiteral("KFilter"), QStringLiteral("LeqKFilter")},
    };
    return renamed.value(name, name);
}

// Unlike the current keys, each missing entry here resets its setting: disabled, 0 Hz, bandwidth
// 0, and an empty class name.
void FilteredMeterTrace::readLegacyFilter(const QVariantMap &legacy)
{
    setFilterClassName(
        classNameForLegacyFilterName(ZEPPlist::string(legacy, {Key::legacyFilterClassName}).value_or(QString())));
    setFilterEnabled(ZEPPlist::boolean(legacy, {Key::legacyFilterEnabled}).value_or(false));
    setFilterFrequency(float(ZEPPlist::number(legacy, {Key::legacyFilterFrequency}).value_or(0.0)));
    setFilterBandwidth(float(ZEPPlist::number(legacy, {Key::legacyFilterBandwidth}).value_or(0.0)));
}

void FilteredMeterTrace::clear()
{
    MeterTrace::clear();
    resetFilter();
}

// Goes over the whole array, so slots without a filter are skipped. Coefficients survive; only the
// sample histories are cleared.
void FilteredMeterTrace::resetFilter() noexcept
{
    for (const auto &filter : filters_)
        if (filter)
            filter->reset();
}

// Without a filter, or for a signal beyond the filter count, the block stays as it is. Each signal
// needs its own filter because the histories carry over from block to block.
void FilteredMeterTrace::filterBlock(float *samples, quint64 frames, quint64 signal) noexcept
{
    if (::Filter *filter = this->filter(signal))
        filter->process(samples, frames);
}
