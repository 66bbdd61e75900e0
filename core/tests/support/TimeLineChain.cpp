/*
 * Turns a list of processor dictionaries into a running stream, and provides a source that logs
 * each request it gets. The constructor links source, processors and head in order by identifier,
 * then initialises and starts the stream; the accessors find the parts again by those same
 * identifiers. When any of this fails `stream` is null, so a test must check it before using an
 * accessor or rendering.
 */
#include "TimeLineChain.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"

ZEP_REGISTER_PROCESSOR(TimeLineGenerator)

bool TimeLineGenerator::initializeForRender(ZEPErrorRef *)
{
    calls.clear();
    calls.reserve(100000);
    return true;
}

void TimeLineGenerator::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    // At sample time 480, frame 0 of channel 1 gets 481 + 1000 = 1481.
    const qint64 start = info.sampleTime();
    for (quint64 c = 0; c < buffer.numberOfChannels(); ++c)
        for (quint64 j = 0; j < buffer.frames(); ++j)
            buffer.channel(c)[j] = float(start + qint64(j) + 1) + 1000.0f * float(c);
    // Once the reserved room is full, further calls go unrecorded, since growing the vector would
    // allocate during a render.
    if (calls.size() < calls.capacity())
        calls.push_back(
            {start, buffer.frames(), info.isRunning(), info.isReverse(), info.isRealtime(), info.conductor()});
}

TimeLineChain::TimeLineChain(const QString &generatorClass, const QVariantList &processors, quint64 channels,
                             quint64 maxFrames, bool realtime)
{
    QVariantList all{QVariantMap{{"class", generatorClass}, {"identifier", "source"}}};
    QVariantList connections;
    QString previous = QStringLiteral("source");
    for (int i = 0; i < processors.size(); ++i) {
        QVariantMap entry = processors[i].toMap();
        const QString identifier = QStringLiteral("p%1").arg(i);
        // Replaces any identifier the caller gave, because processor() looks the entry up by this
        // one.
        entry.insert("identifier", identifier);
        all.append(entry);
        // Two processors give the connections "sourceTop0", "p0Top1" and, after the loop,
        // "p1ToHead"; with none, the source goes straight to the head.
        connections.append(
            QVariantMap{{"identifier", previous + "To" + identifier}, {"input", previous}, {"output", identifier}});
        previous = identifier;
    }
    all.append(QVariantMap{{"class", "OfflineRenderHead"},
                           {"identifier", "head"},
                           {"isRenderHead", true},
                           {"numberOfChannels", qint64(channels)},
                           {"maxFrames", qint64(maxFrames)}});
    connections.append(QVariantMap{{"identifier", previous + "ToHead"}, {"input", previous}, {"output", "head"}});
    stream = ZEPAudioStream::streamWithDescription({{"processors", all}, {"connections", connections}});
    // The order matters: each step runs only if the one before succeeded, and the head is touched
    // only once the stream has started.
    if (!stream || !stream->initialize() || !stream->start())
        stream.reset();
    else
        head().info().setRealtime(realtime);
}

ZEPAudioProcessor *TimeLineChain::processor(int index) const
{
    return stream->processorWithIdentifier(QStringLiteral("p%1").arg(index));
}

TimeLineGenerator *TimeLineChain::timeLine() const
{
    // Null when the chain was made with another generator class.
    return dynamic_cast<TimeLineGenerator *>(stream->processorWithIdentifier("source"));
}

OfflineRenderHead &TimeLineChain::head() const
{
    // The unchecked cast relies on the constructor, which marks an OfflineRenderHead as the render
    // head in each description it builds.
    return *static_cast<OfflineRenderHead *>(stream->renderHeadProcessor());
}
