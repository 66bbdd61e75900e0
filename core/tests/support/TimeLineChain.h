#pragma once

#include "support/OfflineHeads.h"

#include "graph/ZEPAudioGenerator.h"
#include "graph/ZEPAudioStream.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

/*
    A source whose sample at frame j of a block is its render info's sample
    time + j + 1 (so silence is never a valid sample), plus 1000 x the
    channel, and which records what each render asked of it (in storage
    reserved at initialisation, so renders allocate nothing).
*/
class TimeLineGenerator : public ZEPAudioGenerator
{
    ZEP_PROCESSOR_CLASS(TimeLineGenerator)

public:
    struct Call
    {
        qint64 sampleTime;
        quint64 frames;
        bool running;
        bool reverse;
        bool realtime;
        const void *conductor;
    };

    bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    std::vector<Call> calls;
};

/*
    generator -> processors ... -> OfflineRenderHead, built by a stream from
    a description: each entry of `processors` is a processor dictionary with
    at least "class"; identifiers "p0", "p1", ... are given in order. The
    head renders `channels` channels at 48 kHz in blocks of up to
    `maxFrames`, offline unless `realtime`.
*/
struct TimeLineChain
{
    TimeLineChain(const QString &generatorClass, const QVariantList &processors, quint64 channels = 1,
                  quint64 maxFrames = 512, bool realtime = false);

    ZEPAudioProcessor *processor(int index) const;
    template <class T>
    T *processorAs(int index) const
    {
        return dynamic_cast<T *>(processor(index));
    }
    TimeLineGenerator *timeLine() const;
    OfflineRenderHead &head() const;
    ZEPAudioBufferList &renderBlock(quint64 frames) { return head().renderBlock(frames); }

    std::shared_ptr<ZEPAudioStream> stream;
};
