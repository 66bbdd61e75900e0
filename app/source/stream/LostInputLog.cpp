#include "stream/LostInputLog.h"

#include "devices/ZEPAudioPlaythrough.h"
#include "graph/ZEPAudioConnection.h"

#include <QtDebug>

LostInputLog::LostInputLog(const ZEPAudioPlaythrough &playthrough, std::chrono::milliseconds interval)
    : playthrough_(playthrough)
{
    const ZEPLostInputStretches::Stretch last = playthrough_.lostInput().lastEnded();
    toldStretches_ = last.ended;
    toldFrames_ = last.totalLostFrames;
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    timer_.start(interval);
}

void LostInputLog::look()
{
    const ZEPLostInputStretches::Stretch last = playthrough_.lostInput().lastEnded();
    if (last.ended == toldStretches_)
        return;
    const ZEPAudioConnection *connection = playthrough_.outputConnection();
    const double rate = connection && connection->sampleRate() > 0 ? connection->sampleRate() : 48000.0;
    QString line = QStringLiteral("Input lost: %1 frames (%2 ms) over %3 s; the meters did not see them")
                       .arg(last.lostFrames)
                       .arg(double(last.lostFrames) * 1000.0 / rate, 0, 'f', 1)
                       .arg(double(last.spanFrames) / rate, 0, 'f', 2);
    const quint64 stretches = last.ended - toldStretches_;
    if (stretches > 1)
        line += QStringLiteral(" (%1 stretches since the last report, %2 frames in all)")
                    .arg(stretches)
                    .arg(last.totalLostFrames - toldFrames_);
    qWarning().noquote() << line;
    toldStretches_ = last.ended;
    toldFrames_ = last.totalLostFrames;
}
