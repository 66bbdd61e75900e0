#pragma once

#include "foundation/data/ZEPRange.h"
#include "graph/ZEPHeadAudioProcessor.h"

#include <atomic>
#include <memory>

class ZEPAudioBufferList;
class ZEPOperation;

/*
    The base of the heads that render a time range of the graph upstream
    of them offline, as fast as the graph computes, and write what they
    render: block by block from the range's start, with the transport
    running and real time off, optionally on past the range's end while a
    decaying tail is above a level (up to a longest tail), reporting the
    fraction rendered and stopping between blocks when the caller's
    operation is cancelled. A subclass writes each block (`writeBlock`)
    and decides what a finished, failed or cancelled render leaves.

    Threads: configuration, initialisation and `start` on the caller's
    thread (`start` pulls the whole graph on it); `progress` may be read
    and `operation` cancelled from any thread.
*/
class ZEPRangeRenderAudioProcessor : public ZEPHeadAudioProcessor
{
public:
    ZEPRangeRenderAudioProcessor();
    ~ZEPRangeRenderAudioProcessor() override;

    double sampleRate() const noexcept { return sampleRate_; }
    void setSampleRate(double sampleRate) noexcept { sampleRate_ = sampleRate; }
    quint64 numberOfChannels() const noexcept { return numberOfChannels_; }
    void setNumberOfChannels(quint64 channels) noexcept { numberOfChannels_ = channels; }
    // Seconds in the time base of the upstream graph.
    _NSDoubleRange range() const noexcept { return range_; }
    void setRange(_NSDoubleRange range) noexcept { range_ = range; }
    // Frames per block; 0 is one second (the rate truncated).
    quint64 renderFrames() const noexcept { return renderFrames_; }
    void setRenderFrames(quint64 frames) noexcept { renderFrames_ = frames; }
    bool retainTail() const noexcept { return retainTail_; }
    void setRetainTail(bool retain) noexcept { retainTail_ = retain; }
    double maximumTailLength() const noexcept { return maximumTailLength_; }
    void setMaximumTailLength(double seconds) noexcept { maximumTailLength_ = seconds; }
    // A block past the range's end whose peak is at or below this ends the
    // render unwritten.
    float minimumTailLevel() const noexcept { return minimumTailLevel_; }
    void setMinimumTailLevel(float level) noexcept { minimumTailLevel_ = level; }
    // Not owned; none is never cancelled.
    ZEPOperation *operation() const noexcept { return operation_; }
    void setOperation(ZEPOperation *operation) noexcept { operation_ = operation; }
    // Fraction of the range rendered, 0 to 1; any thread.
    float progress() const noexcept { return progress_.load(std::memory_order_relaxed); }

    // Does nothing: a render ends by cancelling its operation.
    [[nodiscard]] bool stop(ZEPErrorRef *error = nullptr) override;

    // Frames of a time at the rate, rounded half away from zero.
    static qint64 framesOfSeconds(double seconds, double rate) noexcept;

protected:
    enum class Outcome
    {
        Finished,
        Failed,
        Cancelled
    };

    // The last steps of initialising: `renderFrames` 0 becomes one second,
    // the block buffer is made (a failure gives its error), the input
    // connection takes the render format and the render info starts at
    // the range's start, not real time and running.
    [[nodiscard]] bool prepareRender(ZEPErrorRef *error);
    // Renders the range (and tail) block by block through `writeBlock`;
    // on Finished with a retained tail the range's length is what was
    // rendered. A failure of `writeBlock` or of sizing a block gives its
    // error; a cancellation gives none.
    Outcome renderRange(ZEPErrorRef *error);
    virtual bool writeBlock(const ZEPAudioBufferList &block, ZEPErrorRef *error) = 0;
    void releaseBuffer() noexcept;

private:
    void padToFrames(quint64 frames) noexcept;
    void updateProgress(qint64 time, qint64 start, qint64 rangeFrames) noexcept;

    double sampleRate_ = 0.0;
    quint64 numberOfChannels_ = 0;
    _NSDoubleRange range_;
    quint64 renderFrames_ = 0;
    bool retainTail_ = false;
    double maximumTailLength_ = 0.0;
    float minimumTailLevel_ = 0.0f;
    ZEPOperation *operation_ = nullptr;
    std::atomic<float> progress_{0.0f};
    std::shared_ptr<ZEPAudioBufferList> buffer_;
};
