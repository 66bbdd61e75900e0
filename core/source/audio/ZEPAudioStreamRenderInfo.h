#pragma once

#include <QString>
#include <QtGlobal>

class ZEPConductorAudioProcessor;

/*
    The timing record every render and push of the processing graph carries
    from downstream to upstream: the block's host time and sample time,
    whether the transport runs, whether the block is rendered in real time
    for a device and whether it plays backwards, and the conductor that
    drives the cycle.

    The sample time is a stack of up to 16 entries. The bottom one is the
    device head's time, written with setSampleTime() every cycle; a
    processor that changes the time base for its upstream (a rate
    converter, a varispeed) pushes the time its upstream should see before
    it pulls and pops it afterwards. Pushes beyond the 16th entry are
    ignored, and so are their matching pops, so pushes and pops that pair
    up always return the stack to where it was.

    Owned by the head processor that starts a cycle and reused for every
    cycle; written and read only on that cycle's thread, without a lock.
*/
class ZEPAudioStreamRenderInfo
{
public:
    static constexpr quint64 sampleTimeDepth = 16;

    // Real time; everything else zero or none.
    ZEPAudioStreamRenderInfo() = default;

    // The top entry of the sample-time stack.
    qint64 sampleTime() const noexcept { return sampleTime_[sampleTimeCursor_]; }
    void setSampleTime(qint64 sampleTime) noexcept { sampleTime_[sampleTimeCursor_] = sampleTime; }
    // A new top entry; ignored when the stack is full.
    void pushSampleTime(qint64 sampleTime) noexcept;
    // Drops the top entry; first undoes ignored pushes, and never drops
    // the bottom entry.
    void popSampleTime() noexcept;

    quint64 hostTime() const noexcept { return hostTime_; }
    void setHostTime(quint64 hostTime) noexcept { hostTime_ = hostTime; }
    bool isRunning() const noexcept { return running_; }
    void setRunning(bool running) noexcept { running_ = running; }
    bool isRealtime() const noexcept { return realtime_; }
    void setRealtime(bool realtime) noexcept { realtime_ = realtime; }
    bool isReverse() const noexcept { return reverse_; }
    void setReverse(bool reverse) noexcept { reverse_ = reverse; }

    // The transport that drives this cycle; not owned, may be null.
    ZEPConductorAudioProcessor *conductor() const noexcept { return conductor_; }
    void setConductor(ZEPConductorAudioProcessor *conductor) noexcept { conductor_ = conductor; }

    // "sampleTime: <top sample time>". Allocates: not on the render thread.
    QString description() const;

private:
    quint64 hostTime_ = 0;
    qint64 sampleTime_[sampleTimeDepth] = {};
    quint64 sampleTimeCursor_ = 0;
    // Pushes ignored on a full stack, each undone by one pop.
    quint64 ignoredPushes_ = 0;
    bool running_ = false;
    bool realtime_ = true;
    bool reverse_ = false;
    ZEPConductorAudioProcessor *conductor_ = nullptr;
};
