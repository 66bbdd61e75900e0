#pragma once

#include "graph/ZEPAudioProcessor.h"

#include <QString>

#include <atomic>
#include <vector>

// Why the DC remover refused; the strings tables key the reasons by number.
ZEP_DECLARE_ERROR_WITH_CODES(ZEPRemoveDCAudioProcessorError, FilterNotMade = 1)

/*
    Removes the DC offset of every channel in place: a first-order
    high-pass y[n] = x[n] - x[n-1] + (1 - 126 / fs) y[n-1], in double, its
    corner near 20 Hz at any rate. Its memories carry from block to block
    until a reset. Disabled, or at a sample rate of 0, audio passes
    untouched and the memories stay as they are.

    Threads: `enabled` may be set from any thread; render allocates nothing.
*/
class ZEPRemoveDCAudioProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPRemoveDCAudioProcessor)

public:
    struct Key
    {
        static inline const QString enabled = QStringLiteral("enabled");
    };

    // The base's set-up; enabled.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    bool isEnabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) noexcept { enabled_.store(enabled, std::memory_order_relaxed); }
    // The feedback coefficient in force: 1 - 126 / fs; 0 without a filter.
    double feedback() const noexcept { return feedback_; }

    // Makes one filter per output channel (none at a rate of 0), then
    // conforms the input connection to the output. False with
    // ZEPRemoveDCAudioProcessorError 1 when the filter's memory cannot be
    // had.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    // Clears the memories. Always true.
    [[nodiscard]] bool reset(ZEPErrorRef *error = nullptr) override;
    // Drops the filter. Always true.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    QVariantMap settings() const override;
    [[nodiscard]] bool setSettings(const QVariantMap &settings, ZEPErrorRef *error = nullptr) override;

private:
    struct Memory
    {
        double x1 = 0;
        double y1 = 0;
    };

    std::atomic<bool> enabled_{true};
    double feedback_ = 0;
    std::vector<Memory> memories_;
};
