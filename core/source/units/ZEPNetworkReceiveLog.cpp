/*
 * Turns the counters of a network-receive unit into warnings, polled by a timer. Each look goes
 * through three independent checks: the mismatch is compared with the stretch number told last,
 * while dry spells and refusals go through report objects that yield news or nothing. Refusals
 * exist only as a running total, so they are first fed into a stretch counter kept here.
 */
#include "units/ZEPNetworkReceiveLog.h"

#include "units/ZEPNetworkReceiveAudioUnit.h"

#include <QtDebug>

// Starting `refusedSeen_` at the current total keeps datagrams refused before construction out of
// the first count.
ZEPNetworkReceiveLog::ZEPNetworkReceiveLog(const ZEPNetworkReceiveAudioUnit &unit, std::chrono::milliseconds interval)
    : unit_(unit), dry_(unit.jitterBuffer().dryStretches()), refused_(refusals_), refusedSeen_(unit.packetsRejected())
{
    QObject::connect(&timer_, &QTimer::timeout, [this, interval] { look(interval); });
    timer_.start(interval);
}

double ZEPNetworkReceiveLog::rate() const noexcept
{
    return unit_.sampleRate() > 0 ? unit_.sampleRate() : 48000.0;
}

void ZEPNetworkReceiveLog::look(std::chrono::nanoseconds elapsed)
{
    tellMismatch();
    tellDry();
    tellRefused(elapsed);
}

void ZEPNetworkReceiveLog::tellMismatch()
{
    // Once a stretch: its packets may differ in size, and so its words.
    const quint64 stretch = unit_.mismatchStretches();
    // The number is read before the text, so a stretch beginning in between is told again at the
    // next look instead of being missed.
    const QString mismatch = unit_.mismatchText();
    if (mismatch.isEmpty() || stretch == toldStretch_)
        return;
    qWarning().noquote() << QStringLiteral("Network input: ") + mismatch;
    toldStretch_ = stretch;
}

void ZEPNetworkReceiveLog::tellDry()
{
    const auto news = dry_.look();
    if (!news)
        return;
    const double frameRate = rate();
    const ZEPLostInputStretches::Stretch &last = news->last;
    qWarning().noquote()
        << QStringLiteral(
               "Network input ran dry: %1 frames (%2 ms) played as silence over %3 s; the jitter buffer is %4 ms")
                   .arg(last.lostFrames)
                   .arg(double(last.lostFrames) * 1000.0 / frameRate, 0, 'f', 1)
                   .arg(double(last.spanFrames) / frameRate, 0, 'f', 2)
                   .arg(qRound(double(unit_.jitterBuffer().depth()) * 1000.0 / frameRate))
               + news->others(QStringLiteral("frames"));
}

void ZEPNetworkReceiveLog::tellRefused(std::chrono::nanoseconds elapsed)
{
    const double frameRate = rate();
    refusals_.setQuietFrames(quint64(frameRate)); // a second of looks without any
    const quint64 refused = unit_.packetsRejected();
    // Elapsed time becomes frames, the unit stretches are measured in: 1 s at 48000 Hz counts
    // 48000. Looks with zero refusals are counted too, since they make up the quiet time that ends
    // a stretch.
    refusals_.count(quint64(double(elapsed.count()) * frameRate / 1e9), refused - refusedSeen_);
    refusedSeen_ = refused;
    const auto news = refused_.look();
    if (!news)
        return;
    // Here `lostFrames` holds datagrams; only `spanFrames` is in frames.
    qWarning().noquote() << QStringLiteral("Network input refused %1 datagrams over %2 s")
                                    .arg(news->last.lostFrames)
                                    .arg(double(news->last.spanFrames) / frameRate, 0, 'f', 2)
                                + news->others(QStringLiteral("datagrams"));
}
