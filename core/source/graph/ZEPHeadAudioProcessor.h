#pragma once

#include "audio/ZEPAudioStreamRenderInfo.h"
#include "graph/ZEPAudioProcessor.h"

#include <atomic>

/*
    Where a stream meets the outside world: the input head pushes audio
    into the graph, the render head pulls the graph's output. A head owns
    the render info of the cycles it drives and knows whether it runs.

    Settings add "isInputHead" and "isRenderHead" (read, not written).
    The base cannot start or stop (false, no error); device heads and test
    drivers replace `start` and `stop`.
*/
class ZEPHeadAudioProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPHeadAudioProcessor)

public:
    virtual bool start(ZEPErrorRef *error = nullptr);
    [[nodiscard]] virtual bool stop(ZEPErrorRef *error = nullptr);

    [[nodiscard]] bool setSettings(const QVariantMap &settings, ZEPErrorRef *error = nullptr) override;

    bool isInputHead() const noexcept { return inputHead_; }
    void setIsInputHead(bool inputHead) noexcept { inputHead_ = inputHead; }
    bool isRenderHead() const noexcept { return renderHead_; }
    void setIsRenderHead(bool renderHead) noexcept { renderHead_ = renderHead; }
    bool isRunning() const noexcept { return running_.load(std::memory_order_acquire); }

    ZEPAudioStreamRenderInfo &info() noexcept { return info_; }

protected:
    void setRunning(bool running) noexcept { running_.store(running, std::memory_order_release); }

private:
    ZEPAudioStreamRenderInfo info_;
    bool inputHead_ = false;
    bool renderHead_ = false;
    std::atomic<bool> running_{false};
};
