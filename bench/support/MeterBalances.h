#pragma once

#include "meters/history/PowerBalanceMeterTrace.h"
#include "meters/measure/ScrollingHistoryMeter.h"
#include "meters/model/HistoryEntries.h"
#include "meters/model/Meter.h"
#include "support/MeterLevels.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

/*
    Whether the power balance meters read the balance of what they are fed
    on programme material: not only a balance short of the +-1 a silent
    source reads (meterreadings), but the balance of the right channels.

    One entry's balance leans as the material moves (a drum left of the
    centre, partly decorrelated noise; over a block of 512 frames as far as
    0.7), so a single entry says little. The mean of the entries a trace
    shows (its last seconds) moves little: it is judged against the same
    mean of the meter's offline twin (meterlevels::OfflineTwin) fed the
    same stretch of the file, which ends where the player was when the
    entries were read, give or take the meters' `lag`. Where the blocks
    fall and a tenth of a second more or less move the mean by about 0.01;
    it must lie within `tolerance` of the twin's, where a meter on a silent
    source reads +-1 and one with its channels swapped the twin's opposite.
*/
namespace meterbalances {

inline constexpr double tolerance = 0.05;

// The mean of the newest `count` entries a history shows.
inline double meanOfNewest(const HistoryEntries &history, quint64 count)
{
    const quint64 shown = history.displayCount();
    double sum = 0;
    for (quint64 i = shown - std::min(count, shown); i < shown; ++i)
        sum += double(history.displayEntry(i));
    return count > 0 ? sum / double(count) : 0;
}

// How many of the entries a history shows were appended (the others are
// the zeros before its first), and their mean.
struct Shown
{
    quint64 count = 0;
    double mean = 0;
};

inline Shown shownEntries(const HistoryEntries &history)
{
    const quint64 count = std::min(history.displayCount(), history.countOfAppends());
    return {count, meanOfNewest(history, count)};
}

// The balance traces of a meter that are judged: enabled and shown.
inline std::vector<std::size_t> judgedTraces(const Meter &meter)
{
    std::vector<std::size_t> judged;
    for (std::size_t i = 0; i < meter.traces().size(); ++i) {
        const MeterTrace &trace = *meter.traces().at(i);
        if (dynamic_cast<const PowerBalanceMeterTrace *>(&trace) && trace.isEnabled() && !trace.isHidden())
            judged.push_back(i);
    }
    return judged;
}

inline const HistoryEntries &historyOf(const Meter &meter, std::size_t trace)
{
    return dynamic_cast<const PowerBalanceMeterTrace &>(*meter.traces().at(trace)).history();
}

// Empty when each balance trace of the meter shows, in the mean, what its
// offline twin shows of the same stretch of the file, within `tolerance`;
// else which does not. `position` gives the player's position in the file,
// in seconds.
inline std::string whyMisses(const Meter &meter, const meterlevels::Samples &file, quint64 firstPlayerChannel,
                             const std::function<double()> &position)
{
    const std::vector<std::size_t> judged = judgedTraces(meter);
    if (judged.empty())
        return {};
    const auto *scrolling = dynamic_cast<const ScrollingHistoryMeter *>(&meter);
    if (!scrolling)
        return meter.className().toStdString() + ": its balance traces do not scroll";
    std::vector<Shown> shown;
    {
        // A render appends under the lock, so the count and the entries agree.
        std::lock_guard lock(meter.tracesLock());
        for (std::size_t i : judged)
            shown.push_back(shownEntries(historyOf(meter, i)));
    }
    const double at = position();
    quint64 longest = 0;
    for (const Shown &each : shown)
        longest = std::max(longest, each.count);
    const double span = double(longest * scrolling->framesPerEntry()) / file.rate;
    const auto twin = meterlevels::OfflineTwin::make(meter, firstPlayerChannel, file.rate);
    if (!twin)
        return meter.className().toStdString() + ": its offline twin could not be made";
    constexpr double lag = meterlevels::ProgrammeWatch::lag;
    std::vector<double> least(judged.size(), std::numeric_limits<double>::infinity());
    std::vector<double> most(judged.size(), -std::numeric_limits<double>::infinity());
    twin->feed(file, at - span - meterlevels::ProgrammeWatch::preRoll, at + lag,
               [&](const Meter &twinMeter, double ends) {
                   if (ends < at - lag || ends > at + lag)
                       return;
                   for (std::size_t j = 0; j < judged.size(); ++j) {
                       const HistoryEntries &history = historyOf(twinMeter, judged[j]);
                       if (shownEntries(history).count < shown[j].count)
                           continue;
                       const double mean = meanOfNewest(history, shown[j].count);
                       least[j] = std::min(least[j], mean);
                       most[j] = std::max(most[j], mean);
                   }
               });
    for (std::size_t j = 0; j < judged.size(); ++j) {
        const MeterTrace &trace = *meter.traces().at(judged[j]);
        char text[200];
        if (shown[j].count == 0 || least[j] > most[j]) {
            std::snprintf(text, sizeof text, ": trace %zu \"%s\" shows no entry, or its offline twin none",
                          judged[j] + 1, trace.name().toStdString().c_str());
            return meter.className().toStdString() + text;
        }
        if (shown[j].mean >= least[j] - tolerance && shown[j].mean <= most[j] + tolerance)
            continue;
        std::snprintf(text, sizeof text,
                      ": trace %zu \"%s\" shows a mean balance of %.2f over %llu entries, not %.2f to %.2f (its "
                      "offline twin over the same stretch)",
                      judged[j] + 1, trace.name().toStdString().c_str(), shown[j].mean,
                      static_cast<unsigned long long>(shown[j].count), least[j], most[j]);
        return meter.className().toStdString() + text;
    }
    return {};
}

} // namespace meterbalances
