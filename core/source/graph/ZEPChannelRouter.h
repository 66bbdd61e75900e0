#pragma once

#include "foundation/system/ZEPError.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <set>
#include <vector>

class ZEPAudioBufferList;

/*
    One tie of a channel router: audio of `inputChannel` goes to
    `outputChannel` (both counted from 0). Ties are immutable and have no
    value equality: two ties with the same channels are two members of a
    router.

    Stored form: {"inputChannel": number, "outputChannel": number}.
*/
class ZEPAudioRouterTie
{
public:
    ZEPAudioRouterTie(quint64 inputChannel, quint64 outputChannel) noexcept
        : inputChannel_(inputChannel), outputChannel_(outputChannel)
    {
    }

    // A tie with both channels.
    static std::shared_ptr<const ZEPAudioRouterTie> tieForInputChannel(quint64 inputChannel, quint64 outputChannel);
    // A tie from its stored form; a missing or unreadable channel is 0.
    static std::shared_ptr<const ZEPAudioRouterTie> tieWithProperties(const QVariantMap &properties);

    quint64 inputChannel() const noexcept { return inputChannel_; }
    quint64 outputChannel() const noexcept { return outputChannel_; }

    QVariantMap properties() const;
    // "input channel <i> -> output channel <o>".
    QString description() const;

private:
    const quint64 inputChannel_;
    const quint64 outputChannel_;
};

/*
    A channel router: a set of ties from input channels to output channels.
    Routing a block clears the outputs and adds every tied input channel
    onto its output channel, so one input may feed several outputs and
    several inputs are summed into one output.

        auto router = ZEPAudioRouter::router();
        router->tieInputChannel(0, 0);
        router->tieInputChannel(0, 1);       // mono to both sides
        router->routeInputs(input.get(), output.get());

    Threads: ties change on one controlling thread (the main thread); the
    render or input thread routes. Routing holds the router's lock for the
    whole block and every change swaps in its new tie set under the same
    lock, so a block is routed entirely with the old or entirely with the
    new ties, and the lock is never held across an allocation. The lookups
    read the ties without the lock and belong to the controlling thread.

    Stored form: {"ties": [tie dictionaries]} in the set's order.
*/
class ZEPAudioRouter
{
public:
    using Tie = std::shared_ptr<const ZEPAudioRouterTie>;

    ZEPAudioRouter() = default;
    ZEPAudioRouter(const ZEPAudioRouter &) = delete;
    ZEPAudioRouter &operator=(const ZEPAudioRouter &) = delete;

    // An empty router.
    static std::shared_ptr<ZEPAudioRouter> router();
    // An empty router given setProperties(properties).
    static std::shared_ptr<ZEPAudioRouter> routerWithProperties(const QVariantMap &properties);

    // The ties in the set's order.
    const std::vector<Tie> &ties() const noexcept { return ties_; }
    // The first tie with both channels; null when there is none.
    Tie tieForInputChannel(quint64 inputChannel, quint64 outputChannel) const;
    bool isInputChannel(quint64 inputChannel, quint64 outputChannel) const;
    // The input channels of all ties to the output channel, and the reverse.
    std::set<quint64> inputChannelsTiedToOutputChannel(quint64 outputChannel) const;
    std::set<quint64> outputChannelsTiedToInputChannel(quint64 inputChannel) const;

    // Adds a tie unless one with both channels exists.
    void tieInputChannel(quint64 inputChannel, quint64 outputChannel);
    // Removes the first tie with both channels, if any.
    void untieInputChannel(quint64 inputChannel, quint64 outputChannel);
    void clearTies();

    // Render or input thread: clears the outputs and adds each tied input
    // channel onto its output channel; ties beyond either list's channels
    // are skipped. False (outputs cleared) when the outputs are missing or
    // the frame counts differ; missing inputs leave the outputs silent and
    // succeed. The error is never filled. Allocates nothing.
    [[nodiscard]] bool routeInputs(const ZEPAudioBufferList *inputs, ZEPAudioBufferList *outputs,
                                   ZEPErrorRef *error = nullptr) noexcept;

    QVariantMap properties() const;
    // Without a "ties" list nothing changes; otherwise the ties become one
    // tie per dictionary entry, in order and repeats included.
    void setProperties(const QVariantMap &properties);

    // The tie set as the platform shows a set: "{(\n    <tie>,\n    ...\n)}".
    QString description() const;

private:
    // Swaps in a new tie set under the lock; the old set is freed after
    // the lock is released.
    void replaceTies(std::vector<Tie> ties);

    std::vector<Tie> ties_;
    std::mutex lock_;
};
