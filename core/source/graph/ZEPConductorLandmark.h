#pragma once

#include <QMetaType>
#include <QString>

#include <atomic>
#include <memory>

/*
    A point on a conductor's time line (`location`, seconds) where the
    transport stops, jumps to `jumpLocation` or turns round, with separate
    choices for forward and backward play. Disabled landmarks are ignored.

    A landmark counts for a direction when it is enabled and has one of
    that direction's flags, or when its class replaces `action`: such a
    subclass also returns true from `hasAction`, and is called each time
    the transport passes it, without splitting the block.

    Threads: edited on the main thread; the conductor reads the fields and
    calls `action` on the render thread, so the fields are atomic and
    `action` must not allocate, lock or log.
*/
class ZEPConductorLandmark
{
public:
    // A new landmark of class T: enabled, at 0, without flags.
    template <class T = ZEPConductorLandmark>
    static std::shared_ptr<T> landmark()
    {
        return std::make_shared<T>();
    }

    ZEPConductorLandmark() = default;
    virtual ~ZEPConductorLandmark();
    ZEPConductorLandmark(const ZEPConductorLandmark &) = delete;
    ZEPConductorLandmark &operator=(const ZEPConductorLandmark &) = delete;

    // Called on the render thread when the transport passes the landmark;
    // does nothing here.
    virtual void action() noexcept {}
    // True for a class that replaces `action`.
    virtual bool hasAction() const noexcept { return false; }

    // Whether the conductor heeds the landmark playing forward / backward.
    bool countsForward() const noexcept;
    bool countsReverse() const noexcept;
    // Whether one of the direction's stop, jump or reverse flags is set.
    bool hasForwardFlag() const noexcept;
    bool hasReverseFlag() const noexcept;

    bool isEnabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) noexcept { enabled_.store(enabled, std::memory_order_relaxed); }
    double location() const noexcept { return location_.load(std::memory_order_relaxed); }
    void setLocation(double location) noexcept { location_.store(location, std::memory_order_relaxed); }
    bool stopWhenForward() const noexcept { return stopWhenForward_.load(std::memory_order_relaxed); }
    void setStopWhenForward(bool stop) noexcept { stopWhenForward_.store(stop, std::memory_order_relaxed); }
    bool stopWhenReverse() const noexcept { return stopWhenReverse_.load(std::memory_order_relaxed); }
    void setStopWhenReverse(bool stop) noexcept { stopWhenReverse_.store(stop, std::memory_order_relaxed); }
    bool jumpWhenForward() const noexcept { return jumpWhenForward_.load(std::memory_order_relaxed); }
    void setJumpWhenForward(bool jump) noexcept { jumpWhenForward_.store(jump, std::memory_order_relaxed); }
    bool jumpWhenReverse() const noexcept { return jumpWhenReverse_.load(std::memory_order_relaxed); }
    void setJumpWhenReverse(bool jump) noexcept { jumpWhenReverse_.store(jump, std::memory_order_relaxed); }
    double jumpLocation() const noexcept { return jumpLocation_.load(std::memory_order_relaxed); }
    void setJumpLocation(double location) noexcept { jumpLocation_.store(location, std::memory_order_relaxed); }
    bool reverseDirectionWhenForward() const noexcept
    {
        return reverseDirectionWhenForward_.load(std::memory_order_relaxed);
    }
    void setReverseDirectionWhenForward(bool turn) noexcept
    {
        reverseDirectionWhenForward_.store(turn, std::memory_order_relaxed);
    }
    bool reverseDirectionWhenReverse() const noexcept
    {
        return reverseDirectionWhenReverse_.load(std::memory_order_relaxed);
    }
    void setReverseDirectionWhenReverse(bool turn) noexcept
    {
        reverseDirectionWhenReverse_.store(turn, std::memory_order_relaxed);
    }

    // "location: %f, stop: %d/%d, jump: %d/%d, jumpLocation: %f,
    // reverseDirection: %d/%d". Allocates.
    QString description() const;

private:
    std::atomic<bool> enabled_{true};
    std::atomic<double> location_{0.0};
    std::atomic<bool> stopWhenForward_{false};
    std::atomic<bool> stopWhenReverse_{false};
    std::atomic<bool> jumpWhenForward_{false};
    std::atomic<bool> jumpWhenReverse_{false};
    std::atomic<double> jumpLocation_{0.0};
    std::atomic<bool> reverseDirectionWhenForward_{false};
    std::atomic<bool> reverseDirectionWhenReverse_{false};
};

// Landmarks travel in the values of the conductor's "landmarks" changes.
Q_DECLARE_METATYPE(std::shared_ptr<ZEPConductorLandmark>)
