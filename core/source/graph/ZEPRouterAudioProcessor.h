#pragma once

#include "graph/ZEPAudioProcessor.h"
#include "graph/ZEPChannelRouter.h"

#include <memory>
#include <mutex>

class ZEPAudioBufferList;

ZEP_DECLARE_ERROR(ZEPRouterAudioProcessorError)

/*
    Applies a channel router between its input side and its output side,
    which have channel counts of their own, so it can change the channel
    count of the audio passing through: on the render side it pulls
    `numberOfInputChannels` channels and routes them into the block asked
    for; on the input side it routes each pushed block into
    `numberOfOutputChannels` channels and pushes those on. A side whose
    count is 0 stays silent (render) or passes nothing (input).

    The router may be replaced at any time, also while audio runs: the
    exchange and each routed block hold `routerLock`, so a block is routed
    by one router, and a replaced router is never freed during a block.
    Lock order: `routerLock`, then the router's own lock; the upstream pull
    happens before either is taken.

    Settings add "numberOfInputChannels", "numberOfOutputChannels" and
    "router" ({"ties": [...]}); a top-level "ties" list of older settings
    is read like "router".
*/
class ZEPRouterAudioProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPRouterAudioProcessor)

public:
    // The processor's set-up and a new empty router.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    quint64 numberOfInputChannels() const noexcept { return numberOfInputChannels_; }
    // Refused while initialised (ZEPAudioProcessorError 1); the count stays.
    [[nodiscard]] bool setNumberOfInputChannels(quint64 count, ZEPErrorRef *error = nullptr);
    quint64 numberOfOutputChannels() const noexcept { return numberOfOutputChannels_; }
    // Refused while initialised (ZEPAudioProcessorError 1); the count stays.
    [[nodiscard]] bool setNumberOfOutputChannels(quint64 count, ZEPErrorRef *error = nullptr);

    // Main thread. A null router silences the processor.
    std::shared_ptr<ZEPAudioRouter> router() const { return router_; }
    // Main thread, any time: waits for a block being routed, then
    // exchanges the routers; the old one is released after the lock.
    void setRouter(std::shared_ptr<ZEPAudioRouter> router);

    // Make the side's block for the connection's maximum frames and give
    // the other connection this processor's channel count; nothing to do
    // for a count of 0. Fail with the buffer list's error.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool initializeForInput(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;

    // Render thread / input thread; allocate nothing.
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;
    void input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    QVariantMap settings() const override;
    // Applies the processor's settings, then the counts (directly, also
    // while initialised), "router" and a top-level "ties". Counts that are
    // not non-negative integers are ignored.
    [[nodiscard]] bool setSettings(const QVariantMap &settings, ZEPErrorRef *error = nullptr) override;

private:
    // Makes `buffer_` and sets the other connection's format from `from`.
    [[nodiscard]] bool initializeSide(quint64 channels, const ZEPAudioConnection *from, ZEPAudioConnection *to,
                                      ZEPErrorRef *error);
    void route(const ZEPAudioBufferList &inputs, ZEPAudioBufferList &outputs) noexcept;

    quint64 numberOfInputChannels_ = 0;
    quint64 numberOfOutputChannels_ = 0;
    std::shared_ptr<ZEPAudioRouter> router_;
    std::shared_ptr<ZEPAudioBufferList> buffer_;
    std::mutex routerLock_;
};
