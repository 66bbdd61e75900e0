/*
 * Polls the playthrough's lost-input report on a timer and logs a warning when there is news,
 * turning frame counts into times with the output connection's rate.
 */
#include "stream/LostInputLog.h"

#include "devices/ZEPAudioPlaythrough.h"
#include "graph/ZEPAudioConnection.h"

#include <QtDebug>

LostInputLog::LostInputLog(const ZEPAudioPlaythrough &playthrough, std::chrono::milliseconds interval)
    : playthrough_(playthrough), report_(playthrough.lostInput())
{
    // The timer is a member, so the connection that captures this ends with the object.
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    timer_.start(interval);
}

void LostInputLog::look()
{
    const auto news = report_.look();
    if (!news)
        return;
    const ZEPAudioConnection *connection = playthrough_.outputConnection();
    // The fallback rate serves when there is no connection or no rate, and keeps zero out of the
    // divisions below: 8192 frames then read as 170.7 ms.
    const double rate = connection && connection->sampleRate() > 0 ? connection->sampleRate() : 48000.0;
    const ZEPLostInputStretches::Stretch &last = news->last;
    qWarning().noquote() << QStringLiteral("Input lost: %1 frames (%2 ms) over %3 s; the meters did not see them")
                                    .arg(last.lostFrames)
                                    .arg(double(last.lostFrames) * 1000.0 / rate, 0, 'f', 1)
                                    .arg(double(last.spanFrames) / rate, 0, 'f', 2)
                                + news->others(QStringLiteral("frames"));
}
