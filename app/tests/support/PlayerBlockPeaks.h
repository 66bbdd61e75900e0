#pragma once

#include "application/ApplicationDelegate.h"
#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/model/Meter.h"
#include "meters/settings/ApplicationLists.h"
#include "support/TestTool.h"
#include "support/VirtualDevices.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

/*
    What the player plays, block by block, as a meter reads it: a level
    meter at the front of the delegate's meters, whose one trace reads the
    peak of the player's left channel without ballistics. `next` plays one
    block on the manual clock and reads it from nothing, so a block quieter
    than the one before reads as it is. `filePeaks` reads the same of a
    file's frames through sox, so a test compares what came out of the
    player with the song itself, block by block.
*/
class PlayerBlockPeaks
{
public:
    explicit PlayerBlockPeaks(ApplicationDelegate &delegate)
        : delegate_(delegate), meter_(Meter::make<LevelMeter>()), trace_(MeterTrace::trace<LevelMeterTrace>())
    {
        trace_->setBundle(delegate.lists().bundleForIdentifier(QStringLiteral("player_left")));
        trace_->setMeasurement(QStringLiteral("peak"));
        trace_->setBallistic(delegate.lists().ballisticForIdentifier(QStringLiteral("none")));
        meter_->insertObject(trace_, 0);
        delegate.insertObject(meter_, 0);
    }
    ~PlayerBlockPeaks() { delegate_.removeObjectFromMetersAtIndex(0); }
    PlayerBlockPeaks(const PlayerBlockPeaks &) = delete;
    PlayerBlockPeaks &operator=(const PlayerBlockPeaks &) = delete;

    // Plays one block: its peak, linear (0 for silence).
    double next(const ManualClockScope &clock)
    {
        {
            const std::lock_guard lock(meter_->tracesLock());
            trace_->clear();
        }
        clock.tick();
        return double(trace_->floatValue());
    }
    static double decibels(double peak) { return 20.0 * std::log10(std::max(peak, 1e-10)); }

    // The peak of the left channel of the file's blocks of `frames`, from
    // its first frame, as sox decodes it.
    static std::vector<double> filePeaks(const QString &path, int frames = 512)
    {
        const QByteArray raw = TestTool::run(QStringLiteral("/usr/bin/sox"),
                                             {path, QStringLiteral("-t"), QStringLiteral("f32"), QStringLiteral("-"),
                                              QStringLiteral("remix"), QStringLiteral("1")});
        std::vector<float> samples(std::size_t(raw.size()) / sizeof(float));
        std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
        std::vector<double> peaks;
        for (std::size_t start = 0; start < samples.size(); start += std::size_t(frames)) {
            const auto end = samples.begin() + qsizetype(std::min(samples.size(), start + std::size_t(frames)));
            double peak = 0.0;
            for (auto sample = samples.begin() + qsizetype(start); sample != end; ++sample)
                peak = std::max(peak, double(std::abs(*sample)));
            peaks.push_back(peak);
        }
        return peaks;
    }

private:
    ApplicationDelegate &delegate_;
    std::shared_ptr<Meter> meter_;
    std::shared_ptr<LevelMeterTrace> trace_;
};
